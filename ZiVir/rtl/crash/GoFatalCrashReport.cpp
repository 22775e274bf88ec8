#include "ZiVir/rtl/crash/GoFatalCrashReport.h"

#include "ZiVir/rtl/crash/GoContextInfo.h"
#include "ZiVir/rtl/crash/GoDebugLogFile.h"
#include "ZiVir/rtl/crash/GoDebugLogPath.h"
#include "ZiVir/rtl/crash/GoExceptionInfo.h"
#include "ZiVir/rtl/crash/GoImageInfo.h"
#include "ZiVir/rtl/except/GoProcessMaps.h"
#include "platform/FaultHandler.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/OpenRegularFile.h"

#include <unistd.h>
#include <atomic>
#include <climits>
#include <ctime>
#include <mutex>
#include <string>

namespace {

constexpr LONG kJulianDayOf1970 = 2440588;
constexpr long kSecondsPerDay = 86400;

// Copies as much of the text as fits, always terminated.
template <std::size_t N>
void CopyText(char (&out)[N], const std::string& text)
{
    std::size_t i = 0;
    for (; i + 1 < N && i < text.size(); ++i) out[i] = text[i];
    out[i] = '\0';
}

struct Settings {
    int folder;  // the debug-log folder, opened; -1 before the set was first filled
    char name[NAME_MAX + 1];
    char extension[NAME_MAX + 1];
    char executable[PATH_MAX];
    char instance[256];
    long utcOffset;  // seconds east of UTC
};

// Two sets, so a new one is filled while the handler may read the other.
// Preparations fill them one at a time, and never the set a handler reads:
// a preparation that would (the handler took the set up before the last
// preparation published the other one) leaves everything as it is, so the
// report keeps the settings it began with, its folder included: each set
// keeps a descriptor of its own.
CGoStdMutex g_prepareLock;
Settings g_settings[2] GUARDED_BY(g_prepareLock) = {{-1, {}, {}, {}, {}, 0}, {-1, {}, {}, {}, {}, 0}};
std::atomic<int> g_current{-1};
// How many handlers read each set.
std::atomic<int> g_readers[2] = {0, 0};

// The set the handler reads. Unchecked: a fault handler cannot wait for a
// lock, and a preparation fills neither the published set nor one a handler
// has taken up (SettingsInUse).
const Settings& PublishedSettings(int index) NO_THREAD_SAFETY_ANALYSIS { return g_settings[index]; }

// The published set, taken up by a handler until the object goes; none
// (Index() -1) when nothing is prepared. Taking up and checking that the
// set is still the published one make a preparation that starts after the
// check see the reader (sequentially consistent atomics, lock-free, so safe
// in a signal handler).
class SettingsInUse {
public:
    SettingsInUse()
    {
        for (;;) {
            m_index = g_current.load();
            if (m_index < 0) return;
            g_readers[m_index].fetch_add(1);
            if (g_current.load() == m_index) return;
            g_readers[m_index].fetch_sub(1);
        }
    }
    ~SettingsInUse()
    {
        if (m_index >= 0) g_readers[m_index].fetch_sub(1);
    }
    SettingsInUse(const SettingsInUse&) = delete;
    SettingsInUse& operator=(const SettingsInUse&) = delete;

    int Index() const { return m_index; }

private:
    int m_index = -1;
};

std::atomic<vmplat::FatalFaultHook> g_previousHook{nullptr};

// The report's buffer and frames: only the one thread that reports a fatal
// fault uses them.
char g_buffer[64 * 1024];
GoRawFrame g_frames[kGoStackFrameCount];

struct CivilDate {
    long year;
    unsigned month;
    unsigned day;
};

// The proleptic Gregorian date of a day count since 1970-01-01.
CivilDate CivilFromDays(long days)
{
    days += 719468;
    const long era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned long>(days - era * 146097);
    const unsigned long yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned long dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned long monthIndex = (5 * dayOfYear + 2) / 153;
    const auto day = static_cast<unsigned>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    const auto month = static_cast<unsigned>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    const long year = static_cast<long>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

// Appends the text at p; returns the new end.
char* Append(char* p, const char* text)
{
    while (*text != '\0') *p++ = *text++;
    return p;
}

char* AppendDigits(char* p, unsigned long value, int digits)
{
    for (int i = digits - 1; i >= 0; --i) {
        p[i] = static_cast<char>('0' + value % 10);
        value /= 10;
    }
    return p + digits;
}

struct ModuleEmit {
    CGoCrashXmlWriter* xml;
};

bool EmitModule(const GoModuleRecord& module, void* context)
{
    CGoCrashXmlWriter& xml = *static_cast<ModuleEmit*>(context)->xml;
    xml.Open("m");
    xml.LeafAddress("hmodule", module.base);
    xml.Open("imageinfo");
    xml.Leaf("path", module.path);
    xml.Leaf("version", kGoUnknownImageVersion);
    xml.LeafULong("timestamp", 0);
    xml.Close("imageinfo");
    xml.LeafAddress("baseaddress", module.base);
    xml.LeafULong("imagesize", static_cast<DWORD>(module.size));
    xml.LeafAddress("entrypoint", module.entryPoint);
    xml.Close("m");
    return true;
}

void WriteFatalReport(const EXCEPTION_POINTERS* pointers)
{
    const SettingsInUse inUse;
    if (inUse.Index() < 0) return;
    const Settings& settings = PublishedSettings(inUse.Index());
    const int folder = settings.folder;

    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const long local = static_cast<long>(now.tv_sec) + settings.utcOffset;
    long days = local / kSecondsPerDay;
    if (local % kSecondsPerDay < 0) --days;
    const long secondOfDay = local - days * kSecondsPerDay;

    GoCrashReportFacts facts;
    // Rounded to the nearest second, as the time of a caught fault's report.
    facts.timeSeconds = static_cast<LONG>(secondOfDay + (now.tv_nsec >= 500000000L ? 1 : 0));
    facts.dayNumber = static_cast<LONG>(days) + kJulianDayOf1970;
    facts.executablePath = settings.executable;
    facts.threadId = static_cast<DWORD>(gettid());
    facts.instanceName = settings.instance;

    // name + "_yyyymmdd" + extension
    const CivilDate date = CivilFromDays(days);
    char fileName[sizeof settings.name + sizeof settings.extension + 16];
    char* p = Append(fileName, settings.name);
    p = Append(p, "_");
    p = AppendDigits(p, static_cast<unsigned long>(date.year), 4);
    p = AppendDigits(p, date.month, 2);
    p = AppendDigits(p, date.day, 2);
    p = Append(p, settings.extension);
    *p = '\0';

    const int frameCount =
        pointers != nullptr ? GoWalkThreadStack(pointers->ContextRecord, g_frames, kGoStackFrameCount) : 0;

    const int lock = GoDebugLogLock(folder);
    bool created = false;
    const int fd = GoDebugLogOpen(folder, fileName, &created);
    if (fd >= 0) {
        CGoCrashTextSink sink(fd, g_buffer, sizeof g_buffer);
        CGoCrashXmlWriter xml(sink);
        GoEmitExceptionReport(xml, facts, pointers != nullptr ? pointers->ExceptionRecord : nullptr, g_frames,
                              frameCount);
        sink.Flush();
        GoDebugLogFinish(fd, folder, fileName, created);
    }
    GoDebugLogUnlock(lock);
}

}  // namespace

void GoEmitExceptionReport(CGoCrashXmlWriter& xml, const GoCrashReportFacts& facts, const EXCEPTION_RECORD* record,
                           const GoRawFrame* frames, int frameCount)
{
    xml.BeginDocument();
    xml.Leaf("Header", "exception");
    xml.Open("Body");

    xml.Open("contextinfo");
    xml.LeafLong("time", facts.timeSeconds);
    xml.LeafLong("date", facts.dayNumber);
    xml.Open("imageinfo");
    xml.Leaf("path", facts.executablePath);
    xml.Leaf("version", kGoUnknownImageVersion);
    xml.LeafULong("timestamp", 0);
    xml.Close("imageinfo");
    xml.LeafULong("threadID", facts.threadId);
    xml.Open("moduledic");
    xml.Open("modules");
    ModuleEmit emit{&xml};
    GoForEachModule(&EmitModule, &emit);
    xml.Close("modules");
    xml.Close("moduledic");
    xml.Leaf("instanceName", facts.instanceName);
    xml.Close("contextinfo");

    const EXCEPTION_RECORD empty{};
    const EXCEPTION_RECORD& exception = record != nullptr ? *record : empty;
    const DWORD parameterCount = GoExceptionParameterCount(exception);
    xml.Open("exceptioninfo");
    xml.LeafULong("exceptioncode", exception.ExceptionCode);
    xml.LeafULong("exceptionflags", exception.ExceptionFlags);
    xml.LeafAddress("exceptionaddress", reinterpret_cast<ULONGLONG>(exception.ExceptionAddress));
    xml.LeafAddress("exceptionrecord", reinterpret_cast<ULONGLONG>(exception.ExceptionRecord));
    xml.LeafULong("numberofparameters", parameterCount);
    xml.Open("parameters");
    for (DWORD i = 0; i < parameterCount; ++i) xml.LeafAddress("p", exception.ExceptionInformation[i]);
    xml.Close("parameters");
    xml.Close("exceptioninfo");

    xml.Open("stacktrace");
    xml.Open("frames");
    for (int i = 0; i < frameCount && i < kGoStackFrameCount; ++i) {
        const GoRawFrame& frame = frames[i];
        if (frame.executionAddress == 0) continue;
        xml.Open("f");
        xml.LeafAddress("executionaddress", frame.executionAddress);
        xml.LeafAddress("frameaddress", frame.frameAddress);
        xml.LeafULong("framesize", frame.frameSize);
        xml.Leaf("modulename", "");
        xml.Leaf("function", "");
        xml.Leaf("sourcefile", "");
        xml.LeafLong("sourceline", -1);
        xml.Close("f");
    }
    xml.Close("frames");
    xml.Close("stacktrace");

    xml.Close("Body");
    xml.EndDocument();
}

void GoPrepareFatalCrashReport()
{
    CGoScopedLock lock(g_prepareLock);
    const int next = g_current.load() == 0 ? 1 : 0;
    if (g_readers[next].load() != 0) return;  // a fault's report reads that set now
    const CGoDebugLogPath path = GoGetDebugLogPath(false, nullptr);
    // Reached without following a link: the folder may lie on the device.
    vmplat::UniqueFd reached;
    if (!path.folder.empty() && path.folder[0] == '/') vmplat::OpenFolderWithoutLinks(path.folder, false, 0, reached);
    const int opened = reached.Release();
    if (opened < 0) {
        // No folder to write into: the fatal report is left out.
        g_current.store(-1);
        return;
    }
    Settings& settings = g_settings[next];
    if (settings.folder >= 0) close(settings.folder);
    settings.folder = opened;
    CopyText(settings.name, path.name);
    CopyText(settings.extension, path.extension);
    CopyText(settings.executable, GoGetExecutablePath());
    CopyText(settings.instance, GoGetInstanceName());
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    settings.utcOffset = local.tm_gmtoff;
    g_current.store(next);
}

void GoFatalCrashReport(DWORD code, EXCEPTION_POINTERS* pointers)
{
    WriteFatalReport(pointers);
    if (const vmplat::FatalFaultHook previous = g_previousHook.load()) previous(code, pointers);
}

void GoInstallFatalCrashReport()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const vmplat::FatalFaultHook previous = vmplat::SetFatalFaultHook(&GoFatalCrashReport);
        if (previous != &GoFatalCrashReport) g_previousHook.store(previous);
    });
}
