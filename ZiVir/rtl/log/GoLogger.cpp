#include "ZiVir/rtl/log/GoLogger.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogFileItem.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "platform/GoStdMutex.h"
#include "platform/OpenRegularFile.h"
#include "platform/OtherWriters.h"
#include "platform/ShareLock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <vector>

namespace {

std::atomic<GoLogClock> g_clock{nullptr};

// Start and stop are serialised; the pointer has its own lock so that a
// fetch never waits for a start or stop in progress.
CGoStdMutex g_lifecycleLock;
int g_loggerStarts GUARDED_BY(g_lifecycleLock) = 0;
CGoStdMutex g_pointerLock;
CGoLoggerPtr g_logger GUARDED_BY(g_pointerLock);

CGoLoggerPtr CurrentLogger()
{
    CGoScopedLock lock(g_pointerLock);
    return g_logger;
}

// What the platform's writer table tells, as a warning.
void LogWriterTableNotice(const char* text)
{
    if (const CGoLoggerPtr logger = CurrentLogger()) logger->LogWarning(text);
}

GoLogTime SystemNow()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    GoLogTime result;
    result.year = local.tm_year + 1900;
    result.month = local.tm_mon + 1;
    result.day = local.tm_mday;
    result.hour = local.tm_hour;
    result.minute = local.tm_min;
    result.second = local.tm_sec;
    result.millisecond =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    return result;
}

std::chrono::sys_days DayOf(const GoLogTime& time)
{
    return std::chrono::sys_days{std::chrono::year{time.year} / static_cast<unsigned>(time.month) /
                                 static_cast<unsigned>(time.day)};
}

bool SameDate(const GoLogTime& a, const GoLogTime& b)
{
    return a.year == b.year && a.month == b.month && a.day == b.day;
}

std::ostream& DefaultPrefix(std::ostream& stream) { return stream << "REMOTE:LOCAL        "; }

constexpr std::uint8_t kSlotRegistered = 1;
constexpr std::uint8_t kSlotEnabled = 2;

bool ValidSlot(int slot) { return slot >= 0 && slot < kGoLogCategoryCount; }

}  // namespace

GoLogClock GoSetLogClock(GoLogClock clock) { return g_clock.exchange(clock); }

GoLogTime GoLogNow()
{
    const GoLogClock clock = g_clock.load();
    return clock ? clock() : SystemNow();
}

// ---- CGoLogger ----

CGoLogger::CGoLogger() : m_prefix(&DefaultPrefix) {}

CGoLogger::~CGoLogger() { CloseFileLocked(); }

bool CGoLogger::IsEnabled(DWORD level, int category) const
{
    if ((m_levelMask.load(std::memory_order_relaxed) & level) == 0) return false;
    switch (level) {
    case GoLogLevelError:
    case GoLogLevelWarning: return true;
    case GoLogLevelMessage:
        return ValidSlot(category) &&
               (m_categoryState[static_cast<std::size_t>(category)].load(std::memory_order_relaxed) & kSlotEnabled) !=
                   0;
    default: return false;
    }
}

HRESULT CGoLogger::LogError(const char* message)
{
    if (!IsEnabled(GoLogLevelError, -1)) return E_FAIL;
    return WriteEntry("ERROR", message);
}

HRESULT CGoLogger::LogError(const wchar_t* message) { return LogError(CGoString(message).c_str()); }

HRESULT CGoLogger::LogWarning(const char* message)
{
    if (!IsEnabled(GoLogLevelWarning, -1)) return E_FAIL;
    return WriteEntry("WARN", message);
}

HRESULT CGoLogger::LogWarning(const wchar_t* message) { return LogWarning(CGoString(message).c_str()); }

HRESULT CGoLogger::LogMessage(int category, const char* message)
{
    if (!IsEnabled(GoLogLevelMessage, category)) return E_FAIL;
    return WriteEntry(nullptr, message);
}

HRESULT CGoLogger::LogMessage(int category, const wchar_t* message)
{
    return LogMessage(category, CGoString(message).c_str());
}

HRESULT CGoLogger::WriteEntry(const char* label, const char* message)
{
    const GoLogTime now = GoLogNow();
    char time[16];
    if (m_showMilliseconds.load()) {
        std::snprintf(time, sizeof time, "%02d:%02d:%02d:%03d", now.hour, now.minute, now.second, now.millisecond);
    } else {
        std::snprintf(time, sizeof time, "%02d:%02d:%02d", now.hour, now.minute, now.second);
    }

    // Built outside the lock: lines of different threads keep the order of
    // their writes, not of their time stamps.
    std::ostringstream line;
    if (label) line << label << ' ';
    line << time << ' ';
    if (const GoLogPrefixCallback prefix = m_prefix.load()) prefix(line);
    line << ' ' << (message ? message : "");
    return WriteLine(line.str());
}

HRESULT CGoLogger::WriteLine(const char* text)
{
    try {
        CGoFaultGuard guard;
        CGoAutoLock lock(&m_lock);
        const DWORD flags = m_outputFlags.load();
        const char* body = text ? text : "";
        if (flags & GoLogOutputStdout) std::printf("%s\n", body);
        if ((flags & GoLogOutputFile) && m_file >= 0) {
            // One write per line, so lines of other appenders never interleave with it.
            std::string line(body);
            line += '\n';
            std::size_t done = 0;
            while (done < line.size()) {
                const ssize_t n = ::write(m_file, line.data() + done, line.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;  // a full disk loses the line, not the process
                done += static_cast<std::size_t>(n);
            }
        }
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
    }
    return S_OK;
}

HRESULT CGoLogger::SetOptions(DWORD outputFlags, DWORD levelMask)
{
    HRESULT result = S_OK;
    try {
        CGoFaultGuard guard;
        CGoAutoLock lock(&m_lock);
        m_outputFlags = outputFlags;
        m_levelMask = levelMask;
        if ((outputFlags & GoLogOutputFile) && !m_path.empty()) {
            CloseFileLocked();
            if (!OpenNamedLocked()) result = E_FAIL;
        } else if ((outputFlags & GoLogOutputFile) == 0) {
            CloseFileLocked();
        }
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
    }
    return result;
}

HRESULT CGoLogger::Open(const char* path, BOOL daily, BOOL exclusive)
{
    const GoLogTime now = GoLogNow();
    CGoAutoLock lock(&m_lock);
    CloseFileLocked();
    m_path = path ? path : "";
    m_daily = daily != FALSE;
    m_exclusive = exclusive != FALSE;
    m_fileDate = now;
    if (!OpenNamedLocked()) return E_FAIL;

    std::ostringstream header;
    if (const GoLogHeaderCallback callback = m_header.load()) callback(header);
    WriteLine(header.str());
    return S_OK;
}

bool CGoLogger::OpenNamedLocked()
{
    if (m_path.empty()) return false;  // never invent a name in the working folder
    const CGoString first = m_daily ? DatedNameLocked(false) : m_path;
    if (OpenFileLocked(first) || OpenFileLocked(DatedNameLocked(true))) return true;
    // Entries still reach the standard output when asked; the user learns
    // why the file is missing.
    if (m_outputFlags.load() & GoLogOutputFile) {
        std::fprintf(stderr, "No log file: \"%s\" is in use, or no regular file reached without links\n",
                     first.c_str());
    }
    return false;
}

bool CGoLogger::OpenFileLocked(const CGoString& name)
{
    if ((m_outputFlags.load() & GoLogOutputFile) == 0 || name.empty()) return false;
    // The log often lies on a removable device, which may hold anything at
    // its names: never through a link, in its folders or at its name, never
    // a FIFO or a device. Log lines name files and keys: the files are the
    // owner's alone.
    vmplat::UniqueFd fd;
    if (vmplat::OpenRegularFileWithoutLinks(name, O_RDWR | O_CREAT | O_APPEND, 0600, fd) != ERROR_SUCCESS) return false;
    // Sharing between openers: an exclusive opener keeps every other writer
    // out, and finds the file taken while anyone else holds it. A file system
    // without locks leaves the file unlocked, as it does for every opener.
    if (vmplat::LockShareMode(fd.Get(), m_exclusive) != ERROR_SUCCESS) return false;
    m_file = fd.Release();
    m_fileName = name;
    return true;
}

void CGoLogger::CloseFileLocked()
{
    if (m_file >= 0) ::close(m_file);
    m_file = -1;
    m_fileName.clear();
}

CGoString CGoLogger::GetFileName() const
{
    CGoAutoLock lock(&m_lock);
    return m_fileName;
}

CGoString CGoLogger::DatedNameLocked(bool withProcessId) const
{
    // Split as folder, name and extension (from the name's last "."); there
    // is no drive part here.
    const std::size_t slash = m_path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    std::size_t dot = m_path.rfind('.');
    if (dot == std::string::npos || dot < nameStart) dot = m_path.size();
    const std::string folderAndName = m_path.substr(0, dot);
    const std::string extension = m_path.substr(dot);

    CGoString name;
    if (withProcessId) {
        name.Format("%s_%04u%02u%02u_%04u%s", folderAndName.c_str(), static_cast<unsigned>(m_fileDate.year),
                    static_cast<unsigned>(m_fileDate.month), static_cast<unsigned>(m_fileDate.day),
                    static_cast<unsigned>(::getpid()), extension.c_str());
    } else {
        name.Format("%s_%04u%02u%02u%s", folderAndName.c_str(), static_cast<unsigned>(m_fileDate.year),
                    static_cast<unsigned>(m_fileDate.month), static_cast<unsigned>(m_fileDate.day), extension.c_str());
    }
    return name;
}

HRESULT CGoLogger::SetLimits(DWORD maxAgeDays, DWORD maxSizeMB)
{
    m_maxAgeDays = maxAgeDays;
    m_maxSizeMB = maxSizeMB;
    return S_OK;
}

HRESULT CGoLogger::SetCleanUpFolders(const GoLogCleanUpFolders& folders)
{
    CGoAutoLock lock(&m_lock);
    m_cleanUpFolders = folders;
    return S_OK;
}

HRESULT CGoLogger::SetShowMilliseconds(BOOL show)
{
    m_showMilliseconds = show != FALSE;
    return S_OK;
}

HRESULT CGoLogger::RegisterCategory(int slot, const char* name, bool enabled)
{
    if (!ValidSlot(slot)) return S_OK;
    CGoAutoLock lock(&m_lock);
    const auto index = static_cast<std::size_t>(slot);
    m_categories[index] = std::make_unique<CGoLogCategory>(name, enabled);
    m_categoryState[index] = static_cast<std::uint8_t>(kSlotRegistered | (enabled ? kSlotEnabled : 0));
    return S_OK;
}

HRESULT CGoLogger::SetCategoryEnabled(int slot, bool enabled)
{
    if (!ValidSlot(slot)) return S_OK;
    CGoAutoLock lock(&m_lock);
    const auto index = static_cast<std::size_t>(slot);
    if (!m_categories[index]) return S_OK;
    m_categories[index]->SetEnabled(enabled);
    m_categoryState[index] = static_cast<std::uint8_t>(kSlotRegistered | (enabled ? kSlotEnabled : 0));
    return S_OK;
}

bool CGoLogger::IsCategoryEnabled(int slot) const
{
    return ValidSlot(slot) && (m_categoryState[static_cast<std::size_t>(slot)].load() & kSlotEnabled) != 0;
}

HRESULT CGoLogger::SetPrefixCallback(GoLogPrefixCallback callback)
{
    CGoAutoLock lock(&m_lock);
    m_prefix = callback;
    return S_OK;
}

HRESULT CGoLogger::SetHeaderCallback(GoLogHeaderCallback callback)
{
    CGoAutoLock lock(&m_lock);
    m_header = callback;
    return S_OK;
}

void CGoLogger::CheckDayChange()
{
    if (!m_daily.load()) return;  // spares every fetch the clock of an undated log
    const GoLogTime now = GoLogNow();
    CGoString path;
    bool daily = false;
    GoLogCleanUpFolders folders;
    {
        CGoAutoLock lock(&m_lock);
        // The whole date: a month or a year later may fall on the same day.
        if (!m_daily || SameDate(now, m_fileDate)) return;
        m_fileDate = now;
        path = m_path;
        daily = m_daily.load();
        folders = m_cleanUpFolders;
    }
    // The new day's file is always the writer's own, whatever the first
    // open asked for.
    Open(path.c_str(), daily ? TRUE : FALSE, TRUE);
    CleanUpLogFiles(folders);
}

void CGoLogger::CleanUpLogFiles(const GoLogCleanUpFolders& folders)
{
    const DWORD maxAge = m_maxAgeDays.load();
    const DWORD maxSize = m_maxSizeMB.load();
    if (maxAge == 0 && maxSize == 0) return;

    if (IsEnabled(GoLogLevelMessage, GoLogCategoryDebug)) {
        std::ostringstream text;
        text << "Checking log files limit (maxTime = " << maxAge << ", maxSize = " << maxSize << ")...";
        LogMessage(GoLogCategoryDebug, text.str());
    }

    const std::chrono::sys_days today = DayOf(GoLogNow());
    std::vector<CGoLogFileItem> items;
    GoListDatedLogFiles(folders.logDir, folders.logName, today, items);
    if (folders.logName.find("Agent") != std::string::npos) {
        GoListDatedLogFiles(folders.appProDir, folders.appProName, today, items);
    }

    // The file written now stays, as an open file cannot be deleted on the
    // system the logs were designed for.
    struct stat current {};
    bool haveCurrent = false;
    {
        CGoAutoLock lock(&m_lock);
        haveCurrent = m_file >= 0 && ::fstat(m_file, &current) == 0;
    }

    int deleted = 0;
    for (const CGoLogFileItem& item : GoSelectLogFilesToDelete(items, today, maxAge, maxSize)) {
        if (IsEnabled(GoLogLevelMessage, GoLogCategoryDebug)) {
            LogMessage(GoLogCategoryDebug, "Deleting log file: " + item.path);
        }
        // In the folder as it was listed, not by the path, which a link put
        // in the folder's place since would lead elsewhere.
        const int folder = item.folder->Get();
        struct stat info {};
        if (haveCurrent && ::fstatat(folder, item.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            info.st_dev == current.st_dev && info.st_ino == current.st_ino) {
            continue;
        }
        if (::unlinkat(folder, item.name.c_str(), 0) == 0) ++deleted;
    }

    if (IsEnabled(GoLogLevelMessage, GoLogCategoryDebug)) {
        std::ostringstream text;
        text << "Checking log files limit complete: " << deleted << " files deleted";
        LogMessage(GoLogCategoryDebug, text.str());
    }
}

// ---- process-wide functions ----

HRESULT GoInitLogger(const char* path, BOOL daily, BOOL exclusive, GoLogHeaderCallback header, DWORD outputFlags,
                     const GoLogCleanUpFolders& cleanUpFolders)
{
    CGoScopedLock lifecycle(g_lifecycleLock);
    if (g_loggerStarts++ > 0) return S_OK;

    auto logger = std::make_shared<CGoLogger>();
    logger->SetCleanUpFolders(cleanUpFolders);
    {
        CGoScopedLock lock(g_pointerLock);
        g_logger = logger;
    }
    // A failure leaves the logger installed as far as it got, and counted.
    HRESULT hr = logger->SetOptions(outputFlags, GoLogLevelError | GoLogLevelWarning | GoLogLevelMessage);
    if (FAILED(hr)) return hr;
    if (header) logger->SetHeaderCallback(header);
    hr = logger->Open(path, daily, exclusive);
    if (FAILED(hr)) return hr;
    logger->RegisterCategory(GoLogCategoryGeneral, "GENERAL", true);
    logger->RegisterCategory(GoLogCategoryXml, "XML", true);
    logger->RegisterCategory(GoLogCategoryXmlRpc, "XMLRPC", true);
    logger->RegisterCategory(GoLogCategoryWinsock, "WINSOCK", true);
    logger->RegisterCategory(GoLogCategoryDebug, "DEBUG", true);
    logger->LogMessage(GoLogCategoryGeneral, "Logger successfully started...");
    vmplat::SetWriterTableNotice(&LogWriterTableNotice);
    return hr;
}

HRESULT GoShutdownLogger()
{
    CGoScopedLock lifecycle(g_lifecycleLock);
    if (g_loggerStarts == 0) return S_OK;  // an unbalanced stop changes nothing
    if (--g_loggerStarts > 0) return S_OK;

    CGoLoggerPtr logger;
    {
        CGoScopedLock lock(g_pointerLock);
        logger.swap(g_logger);
    }
    // Callers still holding the logger keep it alive until they let go.
    if (logger) logger->LogMessage(GoLogCategoryGeneral, "Logger stopped...");
    return S_OK;
}

CGoLoggerPtr GoGetLogger()
{
    CGoLoggerPtr logger = CurrentLogger();
    if (logger) logger->CheckDayChange();
    return logger;
}

HRESULT GoGetLogger(CGoLoggerPtr* logger)
{
    CGoLoggerPtr current = GoGetLogger();
    if (logger) *logger = std::move(current);
    return S_OK;
}

HRESULT GoSetLogPrefixCallback(GoLogPrefixCallback callback)
{
    if (CGoLoggerPtr logger = CurrentLogger()) logger->SetPrefixCallback(callback);
    return S_OK;
}

HRESULT GoSetLogHeaderCallback(GoLogHeaderCallback callback)
{
    if (CGoLoggerPtr logger = CurrentLogger()) logger->SetHeaderCallback(callback);
    return S_OK;
}

bool GoIsLogCategoryEnabled(int slot)
{
    const CGoLoggerPtr logger = CurrentLogger();
    return logger && logger->IsCategoryEnabled(slot);
}
