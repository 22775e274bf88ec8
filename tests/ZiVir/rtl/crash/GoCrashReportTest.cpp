// covers the caught and fatal crash reports, their XML writer, the exception and threads reports
#include "ZiVir/rtl/crash/GoCrashReport.h"

#include "ZiVir/rtl/crash/GoCrashXmlWriter.h"
#include "ZiVir/rtl/crash/GoDebugLogFile.h"
#include "ZiVir/rtl/crash/GoDebugLogPath.h"
#include "ZiVir/rtl/crash/GoExceptionReport.h"
#include "ZiVir/rtl/crash/GoFatalCrashReport.h"
#include "ZiVir/rtl/crash/GoThreadsReport.h"
#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/xml/GoStringStream.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "tests/ZiVir/rtl/crash/GoCrashTestFolder.h"
#include "tests/support/TestNoIpa.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr const char* kHandlerFile = "GoCrashReportTestHandler.cpp";
constexpr int kHandlerLine = 4711;

// The faulting read sits two calls below the guarded region, so its frames
// are gone by the time the catch handler writes the report.
VM_TEST_NOIPA int ReadThrough(volatile int* address) { return *address; }
VM_TEST_NOIPA int ReadTwoDown(volatile int* address) { return ReadThrough(address) + 1; }

VM_TEST_NOIPA HRESULT GuardedRead(volatile int* address)
{
    try {
        CGoFaultGuard guard;
        volatile int value = ReadTwoDown(address);
        (void)value;
        return S_OK;
    } catch (CGoStructuredException& e) {
        e.Report(kHandlerFile, kHandlerLine);
        return E_FAIL;
    }
}

// A page that faults on every access, so the sanitizers' own checks stay out.
volatile int* ForbiddenPage()
{
    void* page = mmap(nullptr, static_cast<size_t>(getpagesize()), PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(MAP_FAILED, page);
    return static_cast<volatile int*>(page);
}

bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The reports in the folder: the one dated debug log there must be.
std::string ReportFileName(const CGoCrashTestFolder& folder)
{
    std::vector<std::string> reports;
    for (const std::string& name : folder.Files()) {
        if (name.rfind("Crash_Debug_", 0) == 0 && EndsWith(name, ".log")) reports.push_back(name);
    }
    EXPECT_EQ(1u, reports.size());
    if (reports.empty()) return std::string();
    EXPECT_EQ(std::string("Crash_Debug_YYYYMMDD.log").size(), reports[0].size()) << reports[0];
    return reports[0];
}

// The documents of a debug log: each after an empty line.
std::vector<std::string> SplitReports(const std::string& text)
{
    std::vector<std::string> documents;
    const std::string start = "\n<?xml version=\"1.0\"?>\n";
    for (size_t at = text.find(start); at != std::string::npos;) {
        const size_t next = text.find(start, at + 1);
        documents.push_back(text.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return documents;
}

// Reads one report document back with the XML reader.
void ReadReport(const std::string& document, CGoExceptionReport& report)
{
    EXPECT_TRUE(EndsWith(document, "</Xml>\n"));
    CGoXmlDocument xml;
    ASSERT_EQ(S_OK, GoReadXmlDocumentFromMem(xml, document.data(), static_cast<int>(document.size())));
    EXPECT_STREQ("exception", xml.GetHeader()->Text().c_str());
    ASSERT_TRUE(report.ReadXml(xml.GetBody()));
}

// The faulting read may be a function's first instruction (an optimised leaf
// sets up no frame before it).
bool Within(ULONGLONG address, const void* function, ULONGLONG length)
{
    const auto start = reinterpret_cast<ULONGLONG>(function);
    return address >= start && address < start + length;
}

// What a report of a read from the page through ReadTwoDown must show.
void CheckReadFault(const CGoExceptionReport& report, volatile int* page)
{
    const CGoExceptionInfo& exception = report.GetException();
    EXPECT_EQ(EXCEPTION_ACCESS_VIOLATION, exception.GetCode());
    ASSERT_EQ(2u, exception.GetParameterCount());
    ASSERT_EQ(2u, exception.GetParameters().size());
    EXPECT_EQ(0u, exception.GetParameters()[0]);  // a read
    EXPECT_EQ(reinterpret_cast<ULONGLONG>(page), exception.GetParameters()[1]);

    const CGoStackTrace& stack = report.GetStackTrace();
    ASSERT_GE(stack.size(), 4u);
    EXPECT_EQ(exception.GetAddress(), stack[0]->GetExecutionAddress());
    EXPECT_TRUE(Within(stack[0]->GetExecutionAddress(), reinterpret_cast<const void*>(&ReadThrough), 1024));
    // The faulting frames as they were: returns into the two callers.
    EXPECT_TRUE(Within(stack[1]->GetExecutionAddress(), reinterpret_cast<const void*>(&ReadTwoDown), 1024));
    for (size_t i = 2; i < stack.size(); ++i) {
        EXPECT_GT(stack[i]->GetFrameAddress(), stack[i - 1]->GetFrameAddress()) << i;
        EXPECT_EQ(-1, stack[i]->GetSourceLine());
    }

    const CGoContextInfo& context = report.GetContext();
    EXPECT_NE(0u, context.GetThreadId());
    EXPECT_GT(context.GetDate().GetDayNumber(), 2451545);
    EXPECT_EQ(GoGetExecutablePath(), context.GetImageInfo().GetPath());
    EXPECT_EQ("unknown", context.GetInstanceName());
    const CGoModuleList& modules = context.GetModules();
    ASSERT_FALSE(modules.empty());
    for (size_t i = 1; i < modules.size(); ++i) {
        EXPECT_LT(modules[i - 1]->GetBaseAddress(), modules[i]->GetBaseAddress());
    }
    CGoModuleInfo* module = nullptr;
    modules.FindByAddress(stack[0]->GetExecutionAddress(), &module);
    ASSERT_NE(nullptr, module);
    EXPECT_EQ(GoGetExecutablePath(), module->GetImageInfo().GetPath());
}

// ----------------------------------------------------------- child processes

void GuardedFaultChild(volatile int* page, const std::string& logPath)
{
    GoInstallSeTranslator();
    GoInstallCrashReport();
    if (FAILED(GoInitLogger(logPath.c_str(), FALSE, FALSE, nullptr, GoLogOutputFile))) std::exit(2);
    GoGetLogger()->SetCategoryEnabled(GoLogCategoryDebug, true);
    const HRESULT result = GuardedRead(page);
    GoShutdownLogger();
    std::exit(result == E_FAIL ? 0 : 1);
}

void UnguardedFaultChild(volatile int* page, const std::string& folder)
{
    // A core file would land here.
    if (chdir(folder.c_str()) != 0) std::exit(2);
    GoInstallSeTranslator();
    GoInstallCrashReport();
    volatile int value = ReadTwoDown(page);
    (void)value;
    std::exit(1);
}

bool KilledBySegvWithoutCore(int status)
{
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV && !WCOREDUMP(status);
}

TEST(GoCrashReportDeath, FaultInGuardedRegionWritesOneReportAndTheProcessGoesOn)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    CGoCrashTestFolder folder;
    volatile int* page = ForbiddenPage();
    const std::string logPath = folder.Folder() + "test.log";

    EXPECT_EXIT(GuardedFaultChild(page, logPath), testing::ExitedWithCode(0), "");

    const std::string name = ReportFileName(folder);
    ASSERT_FALSE(name.empty());
    const std::string text = folder.Read(name);
    const std::vector<std::string> documents = SplitReports(text);
    ASSERT_EQ(1u, documents.size());
    EXPECT_EQ('\n' + documents[0], text);
    CGoExceptionReport report(false);
    ReadReport(documents[0], report);
    CheckReadFault(report, page);

    const std::string log = folder.Read("test.log");
    EXPECT_NE(std::string::npos, log.find(std::string("Exception[") + kHandlerFile +
                                          ", line: " + std::to_string(kHandlerLine) + "]. See debug log for details"))
        << log;
    munmap(const_cast<int*>(page), static_cast<size_t>(getpagesize()));
}

TEST(GoCrashReportDeath, FaultOutsideGuardedRegionWritesTheReportAndEndsWithoutCore)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    CGoCrashTestFolder folder;
    volatile int* page = ForbiddenPage();

    // The hook it replaced still tells the fault on standard error.
    EXPECT_EXIT(UnguardedFaultChild(page, folder.Folder()), KilledBySegvWithoutCore,
                "fatal processor fault 0xC0000005");

    for (const std::string& name : folder.Files()) EXPECT_NE(0u, name.rfind("core", 0)) << name;
    const std::string name = ReportFileName(folder);
    ASSERT_FALSE(name.empty());
    const std::string text = folder.Read(name);
    const std::vector<std::string> documents = SplitReports(text);
    ASSERT_EQ(1u, documents.size());
    EXPECT_EQ('\n' + documents[0], text);
    CGoExceptionReport report(false);
    ReadReport(documents[0], report);
    CheckReadFault(report, page);
    // The file is dated by the same clock reading as the report.
    EXPECT_EQ(GoMakeDatedFileName(GoGetDebugLogPath(false, nullptr), report.GetContext().GetDate()),
              folder.Folder() + name);
    munmap(const_cast<int*>(page), static_cast<size_t>(getpagesize()));
}

// ------------------------------------------------------------ in the process

// A made-up fault; the test takes the context in its own frame, which stays
// alive while the stack is walked.
class MadeUpFault {
public:
    MadeUpFault()
    {
        m_record.ExceptionCode = EXCEPTION_ACCESS_VIOLATION;
        m_record.ExceptionAddress = reinterpret_cast<void*>(0x12345678u);
        m_record.NumberParameters = 2;
        m_record.ExceptionInformation[0] = 1;
        m_record.ExceptionInformation[1] = 0xFFFFFFFF80000000ull;
        m_pointers.ExceptionRecord = &m_record;
        m_pointers.ContextRecord = &m_context;
    }
    MadeUpFault(const MadeUpFault&) = delete;
    MadeUpFault& operator=(const MadeUpFault&) = delete;

    EXCEPTION_POINTERS* Pointers() { return &m_pointers; }
    ucontext_t* Context() { return &m_context; }

private:
    ucontext_t m_context{};
    EXCEPTION_RECORD m_record;
    EXCEPTION_POINTERS m_pointers;
};

// The bytes the fatal writer gives, through a temporary file.
template <typename Emit>
std::string Emitted(Emit emit)
{
    std::FILE* file = std::tmpfile();
    EXPECT_NE(nullptr, file);
    if (file == nullptr) return std::string();
    char buffer[512];  // small, so the buffer is flushed many times
    CGoCrashTextSink sink(fileno(file), buffer, sizeof buffer);
    CGoCrashXmlWriter xml(sink);
    emit(xml);
    EXPECT_TRUE(sink.Flush());
    std::string text;
    std::rewind(file);
    for (int c; (c = std::fgetc(file)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(file);
    return text;
}

// The bytes the debug log gets for a document written by the XML writer.
std::string WrittenByXmlWriter(const CGoXmlDocument& document)
{
    CGoStringStream stream;
    CGoXmlParser parser;
    EXPECT_EQ(S_OK, parser.WriteXmlDocument(document, &stream, true));
    std::string text = "\n";
    for (const std::string& line : stream.GetLines()) text += line + '\n';
    return text;
}

TEST(GoCrashReport, FatalWriterGivesTheBytesOfTheXmlWriter)
{
    MadeUpFault fault;
    getcontext(fault.Context());
    CGoExceptionReport report;
    report.SetException(fault.Pointers());
    CGoXmlDocument document;
    document.GetHeader()->Text().Assign("exception");
    ASSERT_TRUE(report.WriteXml(document.GetBody()));
    const std::string expected = WrittenByXmlWriter(document);

    const CGoContextInfo& context = report.GetContext();
    GoCrashReportFacts facts;
    facts.timeSeconds = context.GetTime().GetSeconds();
    facts.dayNumber = context.GetDate().GetDayNumber();
    facts.executablePath = context.GetImageInfo().GetPath().c_str();
    facts.threadId = context.GetThreadId();
    facts.instanceName = context.GetInstanceName().c_str();
    GoRawFrame frames[kGoStackFrameCount];
    const int count = GoWalkThreadStack(fault.Pointers()->ContextRecord, frames, kGoStackFrameCount);
    ASSERT_GE(count, 2);

    const std::string emitted = Emitted([&](CGoCrashXmlWriter& xml) {
        GoEmitExceptionReport(xml, facts, fault.Pointers()->ExceptionRecord, frames, count);
    });
    EXPECT_EQ(expected, emitted);
    EXPECT_NE(std::string::npos, emitted.find("<exceptioncode>-1073741819</exceptioncode>"));
    EXPECT_NE(std::string::npos, emitted.find("<p>FFFFFFFF80000000</p>"));
}

TEST(GoCrashReport, FatalWriterEscapesAndNestsAsTheXmlWriter)
{
    const char* special = "a\\b<c>d\"e\tf\ng\rh";
    CGoXmlDocument document;
    document.GetHeader()->Text().Assign("exception");
    CGoXmlTag* list = document.GetBody()->AddChild("list");
    list->AddChild("empty");
    list->AddChild("text")->Text().Assign(special);
    document.GetBody()->AddChild("nochildren");

    const std::string emitted = Emitted([&](CGoCrashXmlWriter& xml) {
        xml.BeginDocument();
        xml.Leaf("Header", "exception");
        xml.Open("Body");
        xml.Open("list");
        xml.Leaf("empty", "");
        xml.Leaf("text", special);
        xml.Close("list");
        xml.Open("nochildren");
        xml.Close("nochildren");
        xml.Close("Body");
        xml.EndDocument();
    });
    EXPECT_EQ(WrittenByXmlWriter(document), emitted);
}

TEST(GoCrashReport, ReportsAreAppendedToTheDatedDebugLog)
{
    CGoCrashTestFolder folder;
    MadeUpFault fault;
    getcontext(fault.Context());
    const mode_t previous = umask(0);
    EXPECT_EQ(S_OK, GoWriteCrashReport(fault.Pointers(), "a.cpp", 1));
    EXPECT_EQ(S_OK, GoWriteCrashReport(fault.Pointers(), "a.cpp", 2));
    umask(previous);
    // The debug log and its lock file are the owner's alone.
    for (const std::string& file : folder.Files()) {
        struct stat status {};
        ASSERT_EQ(0, stat((folder.Folder() + file).c_str(), &status));
        EXPECT_EQ(0600u, status.st_mode & 0777u) << file;
    }

    const std::string name = ReportFileName(folder);
    ASSERT_FALSE(name.empty());
    const std::vector<std::string> documents = SplitReports(folder.Read(name));
    ASSERT_EQ(2u, documents.size());
    for (const std::string& document : documents) {
        CGoExceptionReport report(false);
        ReadReport(document, report);
        EXPECT_EQ(0x12345678u, report.GetException().GetAddress());
        EXPECT_EQ(1u, report.GetException().GetParameters()[0]);
        EXPECT_GE(report.GetStackTrace().size(), 2u);
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), GoWriteMinidump(fault.Pointers()));
}

// How many descriptors of this process have the file open.
int DescriptorsOn(const std::string& path)
{
    int count = 0;
    if (DIR* fds = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(fds)) {
            char target[PATH_MAX];
            const ssize_t n = readlinkat(dirfd(fds), entry->d_name, target, sizeof target);
            if (n > 0 && path.compare(0, std::string::npos, target, static_cast<size_t>(n)) == 0) ++count;
        }
        closedir(fds);
    }
    return count;
}

// A fatal report on a thread of its own, held at the debug log's lock in
// `folder`, which the test holds as another process's writer holds it, once
// the report has taken up its settings and opened the lock file. Release()
// lets it finish.
class FatalReportHeldAtTheLock {
public:
    explicit FatalReportHeldAtTheLock(const std::string& folder) : m_lockPath(folder + kGoDebugLogLockName)
    {
        m_lock = open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_lock < 0 || flock(m_lock, LOCK_EX) != 0) return;
        m_reporter = std::thread([this] {
            GoFatalCrashReport(EXCEPTION_ACCESS_VIOLATION, nullptr);
            m_reported = true;
        });
        while (DescriptorsOn(m_lockPath) < 2 && !m_reported) std::this_thread::yield();
    }
    ~FatalReportHeldAtTheLock()
    {
        Release();
        if (m_lock >= 0) close(m_lock);
    }
    FatalReportHeldAtTheLock(const FatalReportHeldAtTheLock&) = delete;
    FatalReportHeldAtTheLock& operator=(const FatalReportHeldAtTheLock&) = delete;

    // Whether the lock is held and the report began.
    bool Started() const { return m_reporter.joinable(); }
    // Gives up the lock and waits for the report to end.
    void Release()
    {
        if (!m_reporter.joinable()) return;
        flock(m_lock, LOCK_UN);
        close(m_lock);
        m_lock = -1;
        m_reporter.join();
    }

private:
    std::string m_lockPath;
    int m_lock = -1;
    std::atomic<bool> m_reported{false};
    std::thread m_reporter;
};

// A fatal report is written with the settings prepared when it began: a
// preparation meanwhile may fill the other set, and one that would fill the
// set the report reads changes nothing; once the report is done, the next
// preparation serves again.
TEST(GoCrashReport, PreparationsDuringAFatalReportLeaveItsSettingsAlone)
{
    CGoCrashTestFolder folder;
    std::string previousInstance;  // "unknown" reads as a missing value does
    GoProfileReadString("", "instanceName", previousInstance, "unknown");
    const auto prepare = [](const char* instance) {
        EXPECT_EQ(S_OK, GoProfileWriteString("", "instanceName", instance));
        GoPrepareFatalCrashReport();
    };
    prepare("first");

    FatalReportHeldAtTheLock held(folder.Folder());
    ASSERT_TRUE(held.Started());
    prepare("second");
    prepare("third");
    held.Release();
    prepare("fourth");
    GoFatalCrashReport(EXCEPTION_ACCESS_VIOLATION, nullptr);
    prepare(previousInstance.c_str());

    const std::vector<std::string> documents = SplitReports(folder.Read(ReportFileName(folder)));
    ASSERT_EQ(2u, documents.size());
    std::vector<std::string> instances;
    for (const std::string& document : documents) {
        CGoExceptionReport report(false);
        ReadReport(document, report);
        instances.push_back(report.GetContext().GetInstanceName());
    }
    EXPECT_EQ((std::vector<std::string>{"first", "fourth"}), instances);
}

// A preparation that names another folder while a fatal report is being
// written: the report goes on in the folder it began in, under that
// folder's lock, and the other folder gets nothing from it; the next report
// goes there.
TEST(GoCrashReport, APreparationNamingAnotherFolderDuringAFatalReportLeavesTheReportInItsFolder)
{
    CGoCrashTestFolder first;
    GoPrepareFatalCrashReport();
    FatalReportHeldAtTheLock held(first.Folder());
    ASSERT_TRUE(held.Started());
    {
        CGoCrashTestFolder second;
        GoPrepareFatalCrashReport();
        held.Release();
        EXPECT_TRUE(second.Files().empty());
        EXPECT_EQ(1u, SplitReports(first.Read(ReportFileName(first))).size());

        GoFatalCrashReport(EXCEPTION_ACCESS_VIOLATION, nullptr);
        EXPECT_EQ(1u, SplitReports(second.Read(ReportFileName(second))).size());
    }
    EXPECT_EQ(1u, SplitReports(first.Read(ReportFileName(first))).size());
    GoPrepareFatalCrashReport();
}

TEST(GoCrashReport, AMissingFolderGetsNoReport)
{
    CGoCrashTestFolder folder;
    const std::string missing = folder.Folder() + "missing/";
    CGoCrashTestFolder::Use(missing.c_str(), "Crash_Debug.log");
    MadeUpFault fault;
    getcontext(fault.Context());
    EXPECT_EQ(S_OK, GoWriteCrashReport(fault.Pointers(), "a.cpp", 1));
    EXPECT_FALSE(CGoPath::Exists(missing.c_str()));
    EXPECT_TRUE(folder.Files().empty());
}

TEST(GoCrashReport, ContextFormatsOneLine)
{
    CGoContextInfo context;
    context.SetTime(CGoTime(3 * 3600 + 4 * 60 + 5));
    context.SetDate(CGoDate(2024, 3, 5));
    const std::string line = context.Format();
    EXPECT_EQ(0u, line.rfind("03:04:05 05/032024 - ", 0)) << line;
    EXPECT_TRUE(EndsWith(line, context.GetImageInfo().GetFileName() + ":unknown")) << line;
}

TEST(GoCrashReport, ThreadsReportRoundTrip)
{
    CGoThreadsReport report;
    report.Init(2);
    report.GetThreads()[1]->SetThreadId(77);
    report.GetThreads()[1]->SetCurrentTime(123);
    GoRawFrame frame;
    frame.executionAddress = 0x401000;
    report.GetThreads()[1]->GetStackTrace().Set(&frame, 1);
    CGoXmlTag element("report");
    ASSERT_TRUE(report.WriteXml(&element));
    CGoXmlTag* second = element.FindChild("threads")->GetFirstChild()->GetNextSibling();
    ASSERT_NE(nullptr, second);
    EXPECT_STREQ("t", second->Name().c_str());
    EXPECT_STREQ("123", second->FindChild("curentTime")->Text().c_str());

    CGoThreadsReport read(false);
    ASSERT_TRUE(read.ReadXml(&element));
    ASSERT_EQ(2, read.GetThreads().GetCount());
    EXPECT_EQ(77u, read.GetThreads()[1]->GetThreadId());
    EXPECT_EQ(0, read.GetThreads()[0]->GetStackTrace().GetCount());  // empty frames are left out
    ASSERT_EQ(1, read.GetThreads()[1]->GetStackTrace().GetCount());
    EXPECT_EQ(0x401000u, read.GetThreads()[1]->GetStackTrace()[0]->GetExecutionAddress());
    EXPECT_EQ(report.GetContext().GetModules().size(), read.GetContext().GetModules().size());
}

}  // namespace
