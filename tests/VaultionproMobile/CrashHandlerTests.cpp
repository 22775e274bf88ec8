// covers the lines the crash handlers write from inside a signal.
#include "VaultionproMobile/VmCrashHandlers.h"
#include "VaultionproMobile/VmSignalLog.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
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

}  // namespace
