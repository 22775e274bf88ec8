/*
 * Tests the fault handler that turns SIGSEGV, SIGBUS, SIGFPE and SIGILL into exception codes with
 * EXCEPTION_POINTERS. Inside a FaultGuard region the thread's translator is called, and here
 * ThrowTestFault copies the record into a TestFault and throws it, so FaultOf catches the fault as
 * a C++ exception. Guards nest, and InGuardedRegion tells whether any is still open. Setup tests
 * check what InstallFaultHandler changes in the process. The death tests at the end run each fatal
 * case in a child that must die by the signal after its report appears exactly once.
 */
#include "platform/FaultHandler.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

namespace {

// What a test translator copies out of the fault: the pointers are valid only
// while the fault is handled.
struct TestFault {
    DWORD code = 0;
    int signal = 0;
    DWORD parameters = 0;
    // ExceptionInformation[0]: the tests expect 0 for a read and 1 for a write.
    std::uintptr_t accessKind = 0;
    // ExceptionInformation[1]: the address whose access faulted.
    std::uintptr_t address = 0;
    bool hasContext = false;
    bool onAltStack = false;
};

// True when the address lies inside the thread's alternate signal stack; false as well when no
// such stack is set or it is disabled.
bool OnAltStack(const void* address)
{
    stack_t current{};
    if (sigaltstack(nullptr, &current) != 0 || (current.ss_flags & SS_DISABLE) != 0) return false;
    const auto* base = static_cast<const char*>(current.ss_sp);
    const auto* at = static_cast<const char*>(address);
    return at >= base && at < base + current.ss_size;
}

// Used as the thread's translator: it copies everything the tests check while the pointers are
// still valid, then leaves the handler by throwing to FaultOf's catch.
[[noreturn]] void ThrowTestFault(DWORD code, EXCEPTION_POINTERS* pointers)
{
    TestFault fault;
    fault.code = code;
    fault.signal = pointers->ExceptionRecord->Signal;
    fault.parameters = pointers->ExceptionRecord->NumberParameters;
    fault.accessKind = pointers->ExceptionRecord->ExceptionInformation[0];
    fault.address = pointers->ExceptionRecord->ExceptionInformation[1];
    fault.hasContext = pointers->ContextRecord != nullptr;
    // The frame address, not a local's: the sanitizer may keep locals elsewhere.
    fault.onAltStack = OnAltStack(__builtin_frame_address(0));
    throw fault;
}

// One page nobody may touch.
class ForbiddenPage {
public:
    // One anonymous PROT_NONE page, so any read or write of it raises SIGSEGV; if mmap fails,
    // Valid() is false and SetUp stops the test.
    ForbiddenPage()
        : m_size(static_cast<std::size_t>(sysconf(_SC_PAGESIZE))),
          m_page(mmap(nullptr, m_size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0))
    {}
    ~ForbiddenPage()
    {
        if (m_page != MAP_FAILED) munmap(m_page, m_size);
    }
    ForbiddenPage(const ForbiddenPage&) = delete;
    ForbiddenPage& operator=(const ForbiddenPage&) = delete;

    bool Valid() const { return m_page != MAP_FAILED; }
    // Volatile, so every access is kept by the compiler and the fault really happens.
    volatile char* Bytes() const { return static_cast<volatile char*>(m_page); }
    std::uintptr_t Address() const { return reinterpret_cast<std::uintptr_t>(m_page); }

private:
    // m_size must stay declared before m_page, because m_page's initializer reads it.
    std::size_t m_size;
    void* m_page;
};

// Volatile, so the faulting reads and the division by zero are neither removed nor folded at
// compile time.
volatile char g_sink;
volatile int g_zero = 0;

// Runs the work in a guarded region and returns the fault it raised.
TestFault FaultOf(const std::function<void()>& work)
{
    try {
        // The guard lives inside the try, so it is destroyed as the exception leaves, and the
        // region is closed again when the fault is returned.
        vmplat::FaultGuard guard;
        work();
    } catch (const TestFault& fault) {
        return fault;
    }
    // Reached only when the work returned without a translated fault.
    ADD_FAILURE() << "no fault was translated";
    return {};
}

class FaultHandlerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The previous translator is kept and restored in TearDown, so no test leaves its
        // translator to the next.
        vmplat::InstallFaultHandler();
        m_previous = vmplat::SetThreadFaultTranslator(&ThrowTestFault);
        ASSERT_TRUE(m_page.Valid());
    }
    void TearDown() override { vmplat::SetThreadFaultTranslator(m_previous); }

    ForbiddenPage m_page;
    vmplat::FaultTranslator m_previous = nullptr;
};

TEST_F(FaultHandlerTest, ReadFaultIsTranslatedOnAltStackAgainAndAgain)
{
    // Two rounds show that a fault is still translated after an earlier one was thrown out of the
    // handler.
    for (int round = 0; round < 2; ++round) {
        const TestFault fault = FaultOf([&] { g_sink = m_page.Bytes()[16]; });
        EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION) << round;
        EXPECT_EQ(fault.signal, SIGSEGV);
        EXPECT_EQ(fault.parameters, 2u);
        EXPECT_EQ(fault.accessKind, 0u);
        EXPECT_EQ(fault.address, m_page.Address() + 16);
        EXPECT_TRUE(fault.hasContext);
        EXPECT_TRUE(fault.onAltStack);
        EXPECT_FALSE(vmplat::InGuardedRegion());
    }
}

#if defined(__x86_64__)
// Only on x86-64 is the access kind expected to report a write; elsewhere this test is not built.
TEST_F(FaultHandlerTest, WriteFaultIsMarkedAsWrite)
{
    const TestFault fault = FaultOf([&] { m_page.Bytes()[0] = 1; });
    EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
    EXPECT_EQ(fault.accessKind, 1u);
    EXPECT_EQ(fault.address, m_page.Address());
}
#endif

TEST_F(FaultHandlerTest, FaultOnAnotherThreadIsTranslatedThere)
{
    TestFault seen[2];
    std::thread worker([&] {
        // The alternate stack and the translator are per thread, so the worker sets both before
        // its guarded faults.
        vmplat::EnsureThreadAltStack();
        vmplat::SetThreadFaultTranslator(&ThrowTestFault);
        for (TestFault& fault : seen) fault = FaultOf([&] { g_sink = m_page.Bytes()[1]; });
    });
    worker.join();
    for (const TestFault& fault : seen) {
        EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
        EXPECT_EQ(fault.address, m_page.Address() + 1);
        EXPECT_TRUE(fault.onAltStack);
    }
}

// The sanitizer's own division check would fire before the processor's.
__attribute__((no_sanitize("integer-divide-by-zero"))) void DivideByZero() { g_sink = static_cast<char>(100 / g_zero); }

TEST_F(FaultHandlerTest, IntegerDivisionByZeroIsTranslated)
{
    const TestFault fault = FaultOf(&DivideByZero);
    EXPECT_EQ(fault.code, EXCEPTION_INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(fault.signal, SIGFPE);
    // A division fault carries no parameters, unlike an access violation's two.
    EXPECT_EQ(fault.parameters, 0u);
}

TEST_F(FaultHandlerTest, ReadBeyondEndOfMappedFileIsInPageError)
{
    // An empty memfd mapped for one page lies wholly past the file's end, so touching it raises
    // SIGBUS instead of SIGSEGV.
    const int fd = memfd_create("vm-fault-test", 0);
    ASSERT_GE(fd, 0);
    const auto size = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    // The mapping keeps the file alive, so the descriptor can be closed at once.
    void* mapping = mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    ASSERT_NE(mapping, MAP_FAILED);

    const TestFault fault = FaultOf([&] { g_sink = *static_cast<volatile char*>(mapping); });
    EXPECT_EQ(fault.code, EXCEPTION_IN_PAGE_ERROR);
    EXPECT_EQ(fault.signal, SIGBUS);
    EXPECT_EQ(fault.address, reinterpret_cast<std::uintptr_t>(mapping));
    munmap(mapping, size);
}

// The inner fault unwinds only the inner guard; the outer one still catches a second fault, and
// the region ends only when both are left.
TEST_F(FaultHandlerTest, GuardsNestAndUnwindToTheOuterDepth)
{
    try {
        vmplat::FaultGuard outer;
        try {
            vmplat::FaultGuard inner;
            g_sink = m_page.Bytes()[0];
        } catch (const TestFault&) {
            EXPECT_TRUE(vmplat::InGuardedRegion());
        }
        EXPECT_TRUE(vmplat::InGuardedRegion());
        // A fault in the outer region after the inner one is still caught.
        g_sink = m_page.Bytes()[0];
        // Reached only if the second read did not fault.
        ADD_FAILURE() << "no fault was translated";
    } catch (const TestFault& fault) {
        EXPECT_EQ(fault.code, EXCEPTION_ACCESS_VIOLATION);
    }
    EXPECT_FALSE(vmplat::InGuardedRegion());
}

TEST(FaultHandlerSetupTest, InstallDisablesCoreFilesAndGivesThreadAnAltStack)
{
    vmplat::InstallFaultHandler();
    rlimit core{};
    ASSERT_EQ(getrlimit(RLIMIT_CORE, &core), 0);
    EXPECT_EQ(core.rlim_cur, 0u);

    stack_t stack{};
    ASSERT_EQ(sigaltstack(nullptr, &stack), 0);
    EXPECT_EQ(stack.ss_flags & SS_DISABLE, 0);
    EXPECT_GE(stack.ss_size, 64u * 1024u);

    struct sigaction action {};
    for (int signal : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        ASSERT_EQ(sigaction(signal, nullptr, &action), 0);
        // SA_ONSTACK lets the handler run even when the faulting stack is exhausted; SA_SIGINFO
        // supplies the siginfo that carries the fault address.
        EXPECT_NE(action.sa_flags & SA_ONSTACK, 0) << signal;
        EXPECT_NE(action.sa_flags & SA_SIGINFO, 0) << signal;
    }
}

// Keys and the password live in the memory while the program runs: no other
// process of the user may read it through /proc/PID/mem or ptrace.
TEST(FaultHandlerSetupTest, InstallMakesTheProcessNotDumpable)
{
    vmplat::InstallFaultHandler();
    EXPECT_EQ(prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
}

TEST(FaultHandlerSetupTest, ExceptionCodesOfSignals)
{
    struct Case {
        int signal;
        int code;
        DWORD expected;
    };
    // FPE_FLTOVF maps to the same code as FPE_FLTINV, and both SIGSEGV codes map to an access
    // violation.
    const Case cases[] = {
        {SIGSEGV, SEGV_MAPERR, EXCEPTION_ACCESS_VIOLATION},    {SIGSEGV, SEGV_ACCERR, EXCEPTION_ACCESS_VIOLATION},
        {SIGBUS, BUS_ADRERR, EXCEPTION_IN_PAGE_ERROR},         {SIGFPE, FPE_INTDIV, EXCEPTION_INT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_INTOVF, EXCEPTION_INT_OVERFLOW},          {SIGFPE, FPE_FLTDIV, EXCEPTION_FLT_DIVIDE_BY_ZERO},
        {SIGFPE, FPE_FLTINV, EXCEPTION_FLT_INVALID_OPERATION}, {SIGFPE, FPE_FLTOVF, EXCEPTION_FLT_INVALID_OPERATION},
        {SIGILL, ILL_ILLOPC, EXCEPTION_ILLEGAL_INSTRUCTION},   {SIGILL, ILL_PRVOPC, EXCEPTION_ILLEGAL_INSTRUCTION},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vmplat::ExceptionCodeFromSignal(c.signal, c.code), c.expected) << c.signal << "/" << c.code;
}

// ---- Faults that end the process -------------------------------------------

void WriteMarker(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

// The death test expects this marker in place of the default report.
void MarkerHook(DWORD, EXCEPTION_POINTERS*) { WriteMarker("marker-hook-ran\n"); }

// The hook itself faults: the process must end at once, with "hook-entered" written exactly once,
// so the hook is not entered a second time.
void FaultingHook(DWORD, EXCEPTION_POINTERS*)
{
    WriteMarker("hook-entered\n");
    ForbiddenPage page;
    g_sink = page.Bytes()[0];
}

// A translator that faults; that second fault must still be reported as fatal.
void FaultingTranslator(DWORD, EXCEPTION_POINTERS*)
{
    ForbiddenPage page;
    g_sink = page.Bytes()[0];
}

// Matches may overlap, because each search restarts one byte after the last match.
int Occurrences(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

void ReadForbiddenPage()
{
    ForbiddenPage page;
    g_sink = page.Bytes()[0];
}

struct FatalCase {
    const char* name;
    std::function<void()> body;
    int signal;
    const char* stderrText;  // must appear exactly once
};

class FatalFaultTest : public ::testing::TestWithParam<FatalCase> {
protected:
    // The threadsafe style re-executes the test binary for the child, so the child does not
    // inherit other threads' state from a fork.
    void SetUp() override { testing::FLAGS_gtest_death_test_style = "threadsafe"; }
};

TEST_P(FatalFaultTest, EndsProcessWithTheSignalAfterReporting)
{
    const FatalCase& c = GetParam();
    const std::string expected = c.stderrText;
    // The child must be killed by the signal; the marker after the body would show that the
    // process went on.
    EXPECT_EXIT(
        {
            vmplat::InstallFaultHandler();
            c.body();
            WriteMarker("process-went-on\n");
            std::_Exit(0);
        },
        ::testing::KilledBySignal(c.signal), ::testing::Truly([expected](const std::string& err) {
            return Occurrences(err, expected) == 1 && Occurrences(err, "process-went-on") == 0;
        }));
}

// Each case must end the process: a fault outside any guard, a guard with no translator, a hook in
// place of the report, and faults inside the hook or the translator.
const FatalCase kFatalCases[] = {
    {"OutsideGuardedRegion",
     [] {
         vmplat::SetThreadFaultTranslator(&ThrowTestFault);
         ReadForbiddenPage();
     },
     SIGSEGV, "fatal processor fault 0xC0000005 at 0x"},
    {"GuardedWithoutTranslator",
     [] {
         vmplat::SetThreadFaultTranslator(nullptr);
         vmplat::FaultGuard guard;
         ReadForbiddenPage();
     },
     SIGSEGV, "fatal processor fault 0xC0000005 at 0x"},
    {"HookReplacesDefaultReport",
     [] {
         vmplat::SetFatalFaultHook(&MarkerHook);
         ReadForbiddenPage();
     },
     SIGSEGV, "marker-hook-ran"},
    {"FaultWhileReportingEndsAtOnce",
     [] {
         vmplat::SetFatalFaultHook(&FaultingHook);
         ReadForbiddenPage();
     },
     SIGSEGV, "hook-entered"},
    {"FaultInsideTranslatorIsReported",
     [] {
         vmplat::SetThreadFaultTranslator(&FaultingTranslator);
         vmplat::FaultGuard guard;
         ReadForbiddenPage();
     },
     SIGSEGV, "fatal processor fault 0xC0000005"},
    {"IllegalInstruction", [] { __builtin_trap(); }, SIGILL, "fatal processor fault 0xC000001D at 0x"},
};

// Each case's name becomes its test name, so the names must stay unique and made only of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Fatal, FatalFaultTest, ::testing::ValuesIn(kFatalCases),
                         [](const ::testing::TestParamInfo<FatalCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
