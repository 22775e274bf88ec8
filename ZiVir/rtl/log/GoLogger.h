// The process-wide logger: text lines stamped with the local time, written to
// a log file that changes its name every day and optionally to the standard
// output. Callers fetch the logger and test the entry's level and category
// before they build its text:
//
//     if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelError, -1)) {
//         std::ostringstream text;
//         text << "CGoThing::Do() : open failed, err=" << error;
//         log->LogError(text.str());
//     }
//
// GoLogText.h writes exactly this for an entry made of streamed pieces:
//
//     GoLogErrorText("CGoThing::Do() : open failed, err=", error);
//
// The logger is started and stopped in counted pairs (GoInitLogger,
// GoShutdownLogger). A fetched pointer keeps the logger alive, so a stop on
// another thread never deletes it under a caller.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/text/GoString.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

// Levels are bits of the level mask.
enum GoLogLevel : DWORD {
    GoLogLevelError = 1,
    GoLogLevelWarning = 2,
    GoLogLevelMessage = 4,
};

// Category slots run from 0 to 255; messages are written only in registered,
// enabled slots. These are the ones the logger registers itself.
enum GoLogCategory : int {
    GoLogCategoryGeneral = 0,
    GoLogCategoryXml = 1,
    GoLogCategoryXmlRpc = 2,
    GoLogCategoryWinsock = 3,
    GoLogCategoryDebug = 4,
};
constexpr int kGoLogCategoryCount = 256;

// Output flags.
constexpr DWORD GoLogOutputStdout = 1;
constexpr DWORD GoLogOutputFile = 2;

// Writes the piece between the time and the message, or the header of a newly
// opened log file, into the stream and returns it.
using GoLogPrefixCallback = std::ostream& (*)(std::ostream& stream);
using GoLogHeaderCallback = std::ostream& (*)(std::ostream& stream);

// The local time as the logger reads it.
struct GoLogTime {
    int year = 0;         // e.g. 2024
    int month = 0;        // 1-12
    int day = 0;          // 1-31
    int hour = 0;         // 0-23
    int minute = 0;       // 0-59
    int second = 0;       // 0-59
    int millisecond = 0;  // 0-999
};

// The clock the logger reads "now" from; null restores the system's local time.
// Tests set it to cross midnight without waiting for one.
using GoLogClock = GoLogTime (*)();
GoLogClock GoSetLogClock(GoLogClock clock);
GoLogTime GoLogNow();

// Where the clean-up of old dated log files looks: the log's folder (with its
// final separator) and its name without date and extension ("LogDir",
// "LogName" of the process profile) and, when that name contains "Agent",
// also the folder and name of the application's logs ("LogAppProDir",
// "LogAppProName"). An empty name lists nothing. GoReadLogCleanUpFolders
// (GoLogCleanUpProfile.h) reads them from the process profile.
struct GoLogCleanUpFolders {
    CGoString logDir;
    CGoString logName;
    CGoString appProDir;
    CGoString appProName;
};

// One registered category slot.
class CGoLogCategory {
public:
    CGoLogCategory(const char* name, bool enabled) : m_name(name ? name : ""), m_enabled(enabled) {}

    const CGoString& GetName() const { return m_name; }
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

private:
    CGoString m_name;
    bool m_enabled;
};

class CGoLogger {
public:
    CGoLogger();
    ~CGoLogger();
    CGoLogger(const CGoLogger&) = delete;
    CGoLogger& operator=(const CGoLogger&) = delete;

    // True when an entry of that level (1, 2, 4) and category would be
    // written; callers pass -1 as the category of errors and warnings.
    bool IsEnabled(DWORD level, int category) const;

    // Entry operations: 0 when written, E_FAIL when filtered out.
    HRESULT LogError(const char* message);
    HRESULT LogError(const std::string& message) { return LogError(message.c_str()); }
    HRESULT LogError(const wchar_t* message);
    HRESULT LogError(const std::wstring& message) { return LogError(message.c_str()); }
    HRESULT LogWarning(const char* message);
    HRESULT LogWarning(const std::string& message) { return LogWarning(message.c_str()); }
    HRESULT LogWarning(const wchar_t* message);
    HRESULT LogWarning(const std::wstring& message) { return LogWarning(message.c_str()); }
    HRESULT LogMessage(int category, const char* message);
    HRESULT LogMessage(int category, const std::string& message) { return LogMessage(category, message.c_str()); }
    HRESULT LogMessage(int category, const wchar_t* message);
    HRESULT LogMessage(int category, const std::wstring& message) { return LogMessage(category, message.c_str()); }

    // Stores the output flags and level mask; reopens the log file when file
    // output is on and a path is set, closes it when file output is off.
    HRESULT SetOptions(DWORD outputFlags, DWORD levelMask);
    // Opens the log file: the path itself, or its dated name when daily is
    // set; the name with the process id when that cannot be opened. Exclusive
    // keeps other writers out (platform/ShareLock.h; a file system without
    // locks opens the file unlocked). A name is taken only as a regular file
    // reached without a symbolic link (platform/OpenRegularFile.h); anything
    // else there counts as a file in use. Writes the header. 0 or E_FAIL;
    // names tried in vain are told in one line on the standard error output.
    HRESULT Open(const char* path, BOOL daily, BOOL exclusive);
    // The name of the file really open (the dated one, or the one with the
    // process id when another process holds that); empty when none is.
    CGoString GetFileName() const;
    // Limits of the clean-up of old dated files after a change of day; 0 and
    // 0 turn the clean-up off.
    HRESULT SetLimits(DWORD maxAgeDays, DWORD maxSizeMB);
    // Where that clean-up looks; nowhere until set.
    HRESULT SetCleanUpFolders(const GoLogCleanUpFolders& folders);
    HRESULT SetShowMilliseconds(BOOL show);

    HRESULT RegisterCategory(int slot, const char* name, bool enabled);
    HRESULT SetCategoryEnabled(int slot, bool enabled);
    bool IsCategoryEnabled(int slot) const;

    HRESULT SetPrefixCallback(GoLogPrefixCallback callback);
    HRESULT SetHeaderCallback(GoLogHeaderCallback callback);

    // Writes one line to the enabled outputs, flushed at once; 0.
    HRESULT WriteLine(const char* text);
    HRESULT WriteLine(const std::string& text) { return WriteLine(text.c_str()); }

    // The crash report holds the lock around its own entry.
    void Lock() ACQUIRE(m_lock) { m_lock.Enter(); }
    void Unlock() RELEASE(m_lock) { m_lock.Leave(); }

    // Reopens the file under the new date and cleans up old files when the
    // date changed since the file was opened (run by GoGetLogger).
    void CheckDayChange();

private:
    HRESULT WriteEntry(const char* label, const char* message);
    bool OpenNamedLocked() REQUIRES(m_lock);
    bool OpenFileLocked(const CGoString& name) REQUIRES(m_lock);
    void CloseFileLocked() REQUIRES(m_lock);
    CGoString DatedNameLocked(bool withProcessId) const REQUIRES(m_lock);
    void CleanUpLogFiles(const GoLogCleanUpFolders& folders);

    std::atomic<DWORD> m_outputFlags{GoLogOutputStdout};
    std::atomic<DWORD> m_levelMask{GoLogLevelError | GoLogLevelWarning | GoLogLevelMessage};
    CGoString m_path GUARDED_BY(m_lock);
    GoLogTime m_fileDate GUARDED_BY(m_lock) = {};
    std::atomic<bool> m_daily{false};  // read without the lock by the day-change test
    bool m_exclusive GUARDED_BY(m_lock) = false;
    std::atomic<bool> m_showMilliseconds{false};
    std::atomic<DWORD> m_maxAgeDays{0};
    std::atomic<DWORD> m_maxSizeMB{0};
    GoLogCleanUpFolders m_cleanUpFolders GUARDED_BY(m_lock);
    int m_file GUARDED_BY(m_lock) = -1;  // descriptor of the open log file
    CGoString m_fileName GUARDED_BY(m_lock);
    mutable CGoCriticalSection m_lock;
    // Registered slots, owned; the names under the lock. The filter reads
    // only the atomic state, so registering never races a test.
    std::array<std::unique_ptr<CGoLogCategory>, kGoLogCategoryCount> m_categories GUARDED_BY(m_lock);
    std::array<std::atomic<std::uint8_t>, kGoLogCategoryCount> m_categoryState{};
    std::atomic<GoLogPrefixCallback> m_prefix;
    std::atomic<GoLogHeaderCallback> m_header{nullptr};
};

using CGoLoggerPtr = std::shared_ptr<CGoLogger>;

// Counts a start; the first creates the logger, gives it the clean-up's
// folders, opens its file and registers categories 0 to 4. Later starts only
// count and return 0.
HRESULT GoInitLogger(const char* path, BOOL daily, BOOL exclusive, GoLogHeaderCallback header, DWORD outputFlags,
                     const GoLogCleanUpFolders& cleanUpFolders = {});
// Counts a stop; the one that balances the first start takes the logger down
// (it is deleted once the last fetched pointer is released). 0.
HRESULT GoShutdownLogger();
// Runs the day-change check and returns the logger, or null when not started.
CGoLoggerPtr GoGetLogger();
// The same as an out value; returns 0.
HRESULT GoGetLogger(CGoLoggerPtr* logger);
HRESULT GoSetLogPrefixCallback(GoLogPrefixCallback callback);
HRESULT GoSetLogHeaderCallback(GoLogHeaderCallback callback);
bool GoIsLogCategoryEnabled(int slot);
