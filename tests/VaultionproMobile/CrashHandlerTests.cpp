// covers the lines the crash handlers write: from inside a signal, and the
// allocation, pure-call and terminate handlers' lines in the log.
#include "VaultionproMobile/system/VmCrashHandlers.h"
#include "VaultionproMobile/system/VmSignalLog.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <ucontext.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

TEST(CrashHandlersDeathTest, AFaultOutsideAnyGuardedRegionIsLoggedBeforeTheProcessEnds)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The same name in the child, which runs this test again from its start.
    const std::string base = testing::TempDir() + "vm-crash-handler-test";
    EXPECT_EXIT(
        {
            VmInstallCrashHandlers();
            const std::string logFile = base + "_20240302.log";
            std::ofstream(logFile).put('\n');
            VmOpenSignalLog(logFile);
            // An unmapped page that is not the null pointer, which the
            // sanitizers would report themselves.
            *reinterpret_cast<volatile int*>(std::uintptr_t{64}) = 1;
        },
        testing::KilledBySignal(SIGSEGV), "");
    bool found = false;
    for (const auto& entry : std::filesystem::directory_iterator(testing::TempDir())) {
        const std::string name = entry.path().string();
        if (name.rfind(base + "_", 0) != 0) continue;
        const std::string text = ReadFile(name);
        found = text.find("  UNHANDLED EXCEPTION ON THREAD 0x") != std::string::npos && text.find("ERROR ") == 1;
        std::filesystem::remove(name);
    }
    EXPECT_TRUE(found);
}

TEST(CrashHandlers, HexDigitsWithoutLeadingZeros)
{
    char text[24];
    VmAppendHex(text, 0);
    EXPECT_STREQ(text, "0");
    VmAppendHex(text, 0xC00000FDu);
    EXPECT_STREQ(text, "c00000fd");
}

TEST(CrashHandlers, AFailedAllocationIsLoggedAndReachesItsCallerAsBadAlloc)
{
    // A log file of the test's own, undated, written by the logger.
    const vmtest::TestScratchFolder folder("vm-crash-allocation");
    const std::string log = folder / "vm-crash-allocation.log";
    EXPECT_EQ(GoInitLogger(log.c_str(), FALSE, FALSE, nullptr, GoLogOutputFile), S_OK);
    VmInstallCrashHandlers();
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    EXPECT_THROW(handler(), std::bad_alloc);
    GoShutdownLogger();
    EXPECT_NE(ReadFile(log).find("ERROR "), std::string::npos);
    EXPECT_NE(ReadFile(log).find("  Allocation failed. Throw structured exception...\n"), std::string::npos)
        << ReadFile(log);
}

extern "C" void __cxa_pure_virtual();

// The handler's line is in the log before the process ends.
struct FatalCase {
    const char* name;
    void (*cause)();
    const char* line;
};

class FatalHandlersDeathTest : public testing::TestWithParam<FatalCase> {};

TEST_P(FatalHandlersDeathTest, LogTheirLineThenEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const FatalCase& row = GetParam();
    const std::string path = testing::TempDir() + "vm-crash-" + row.name + ".log";
    std::filesystem::remove(path);
    EXPECT_DEATH(
        {
            GoInitLogger(path.c_str(), FALSE, FALSE, nullptr, GoLogOutputFile);
            VmInstallCrashHandlers();
            row.cause();
        },
        "");
    EXPECT_NE(ReadFile(path).find(std::string("  ") + row.line + "\n"), std::string::npos) << ReadFile(path);
}

INSTANTIATE_TEST_SUITE_P(Rows, FatalHandlersDeathTest,
                         testing::Values(FatalCase{"PureCall", [] { __cxa_pure_virtual(); },
                                                   "Pure virtual function call. Throw structured exception..."},
                                         FatalCase{"Terminate", [] { std::terminate(); },
                                                   "Unexpected. Throw structured exception..."}),
                         [](const testing::TestParamInfo<FatalCase>& row) { return std::string(row.param.name); });

TEST(CrashHandlers, AStackOverflowIsNamedBeforeTheUnhandledLine)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const std::string path = testing::TempDir() + "vm-crash-overflow.log";
    std::ofstream(path).put('\n');
    VmOpenSignalLog(path);
    // A write just below the stack pointer: the guard page's place.
    ucontext_t context{};
    context.uc_mcontext.gregs[REG_RSP] = 0x7ffc0000;
    EXCEPTION_RECORD record;
    record.ExceptionFlags = 0;
    record.ExceptionAddress = reinterpret_cast<void*>(std::uintptr_t{0x401a2b});
    record.NumberParameters = 2;
    record.ExceptionInformation[1] = 0x7ffc0000 - 0x100;
    record.Signal = SIGSEGV;
    EXCEPTION_POINTERS pointers;
    pointers.ExceptionRecord = &record;
    pointers.ContextRecord = &context;
    ASSERT_TRUE(VmIsStackOverflowFault(&pointers));
    // The child runs this test alone, with no crash report installed behind
    // the filter, which then only writes its lines.
    EXPECT_EXIT(
        {
            TopLevelExceptionFilter(EXCEPTION_STACK_OVERFLOW, &pointers);
            std::_Exit(7);
        },
        testing::ExitedWithCode(7), "");
    VmCloseSignalLog();
    const std::string text = ReadFile(path);
    const std::size_t vectored = text.find("  Vectored exception : Code=0xc00000fd Flags=0x0 Addr=0x401a2b\n");
    EXPECT_NE(vectored, std::string::npos) << text;
    EXPECT_GT(text.find("  UNHANDLED EXCEPTION ON THREAD 0x"), vectored) << text;
}

}  // namespace
