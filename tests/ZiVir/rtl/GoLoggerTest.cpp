// covers GoLogger, its clean-up's file list (GoLogFileItem) and GoLogCleanUpProfile
#include "ZiVir/rtl/log/GoLogger.h"

#include "ZiVir/rtl/settings/GoLogCleanUpProfile.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

GoLogTime g_now;
GoLogTime FakeNow() { return g_now; }

void SetNow(int year, int month, int day, int hour = 12, int minute = 0, int second = 0, int millisecond = 0)
{
    g_now = GoLogTime{year, month, day, hour, minute, second, millisecond};
}

int g_headerCount = 0;
std::ostream& CountingHeader(std::ostream& stream) { return stream << "HEADER " << ++g_headerCount; }

constexpr DWORD kAllLevels = GoLogLevelError | GoLogLevelWarning | GoLogLevelMessage;

std::string ProcessIdText()
{
    char text[16];
    std::snprintf(text, sizeof text, "%04u", static_cast<unsigned>(getpid()));
    return text;
}

// A private folder and a clock that stands still until a test moves it.
class LoggerTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_previousClock = GoSetLogClock(&FakeNow);
        SetNow(2024, 1, 5, 9, 5, 7, 123);
        g_headerCount = 0;
    }
    void TearDown() override { GoSetLogClock(m_previousClock); }

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

    // Starts the log the evening before a change of day, with these limits,
    // and lets the first use after midnight run the clean-up; `beforeMidnight`
    // runs just before it.
    void RunCleanUpAtMidnight(const std::string& logName, const GoLogCleanUpFolders& folders, int maxAgeDays,
                              int maxSizeMB, const std::function<void()>& beforeMidnight = {})
    {
        SetNow(2024, 1, 9, 23, 0, 0);
        ASSERT_EQ(S_OK, GoInitLogger(Path(logName).c_str(), TRUE, TRUE, nullptr, GoLogOutputFile, folders));
        GoGetLogger()->SetLimits(maxAgeDays, maxSizeMB);
        if (beforeMidnight) beforeMidnight();
        SetNow(2024, 1, 10, 0, 0, 5);
        GoGetLogger();
        GoShutdownLogger();
    }

    std::string Read(const std::string& name) const
    {
        std::ifstream file(Path(name), std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::set<std::string> Files(const std::string& sub = "") const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(m_dir / sub)) {
            if (entry.is_regular_file()) names.insert(entry.path().filename().string());
        }
        return names;
    }

    // Holds the file as another writer does, keeping others out.
    int Hold(const std::string& name) const
    {
        const int fd = ::open(Path(name).c_str(), O_RDWR | O_CREAT, 0644);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(0, ::flock(fd, LOCK_EX | LOCK_NB));
        return fd;
    }

    vmtest::TestScratchFolder m_folder{"GoLoggerTest"};
    const fs::path m_dir{m_folder.Path()};
    GoLogClock m_previousClock = nullptr;
};

TEST_F(LoggerTest, LineLayouts)
{
    ASSERT_EQ(S_OK, GoInitLogger(Path("App.log").c_str(), TRUE, TRUE, nullptr, GoLogOutputFile));
    {
        CGoLoggerPtr log = GoGetLogger();
        ASSERT_TRUE(log);
        GoSetLogPrefixCallback(&vmtest::NoLogPrefix);
        EXPECT_EQ(S_OK, log->LogError("disk full"));
        EXPECT_EQ(S_OK, log->LogWarning(L"slow \u00E4"));
        EXPECT_EQ(S_OK, log->LogMessage(GoLogCategoryGeneral, "hello"));
        log->SetShowMilliseconds(TRUE);
        EXPECT_EQ(S_OK, log->LogMessage(GoLogCategoryXmlRpc, std::string("with ms")));
    }
    EXPECT_EQ(S_OK, GoShutdownLogger());

    // The empty header line, then the start line with the default prefix.
    EXPECT_EQ(
        "\n"
        "09:05:07 REMOTE:LOCAL         Logger successfully started...\n"
        "ERROR 09:05:07  disk full\n"
        "WARN 09:05:07  slow \xC3\xA4\n"
        "09:05:07  hello\n"
        "09:05:07:123  with ms\n"
        "09:05:07:123  Logger stopped...\n",
        Read("App_20240105.log"));
    EXPECT_EQ(std::set<std::string>{"App_20240105.log"}, Files());
}

TEST_F(LoggerTest, NewLoggerWritesToStandardOutputOnly)
{
    CGoLogger log;
    testing::internal::CaptureStdout();
    log.LogWarning("careful");
    log.LogError(std::wstring(L"broken"));
    EXPECT_EQ(
        "WARN 09:05:07 REMOTE:LOCAL         careful\n"
        "ERROR 09:05:07 REMOTE:LOCAL         broken\n",
        testing::internal::GetCapturedStdout());
}

TEST_F(LoggerTest, FileNamesAndTheProcessIdFallback)
{
    const std::string pid = ProcessIdText();
    const struct {
        BOOL daily;
        const char* held;  // taken by another writer first
        std::string written;
    } cases[] = {
        {TRUE, nullptr, "App_20240105.log"},
        {TRUE, "App_20240105.log", "App_20240105_" + pid + ".log"},
        {FALSE, nullptr, "App.log"},
        {FALSE, "App.log", "App_20240105_" + pid + ".log"},
    };
    for (const auto& c : cases) {
        int holder = c.held ? Hold(c.held) : -1;
        {
            CGoLogger log;
            log.SetOptions(GoLogOutputFile, kAllLevels);
            ASSERT_EQ(S_OK, log.Open(Path("App.log").c_str(), c.daily, TRUE));
            log.SetPrefixCallback(&vmtest::NoLogPrefix);
            log.LogError("line");
        }
        EXPECT_EQ("\nERROR 09:05:07  line\n", Read(c.written)) << c.written;
        if (holder >= 0) ::close(holder);
        fs::remove(Path(c.written));
        if (c.held) fs::remove(Path(c.held));
    }

    // Another logger of this process is another writer too; a shared opener
    // is kept out by an exclusive one as well.
    for (BOOL exclusive : {TRUE, FALSE}) {
        CGoLogger first;
        first.SetOptions(GoLogOutputFile, kAllLevels);
        ASSERT_EQ(S_OK, first.Open(Path("Two.log").c_str(), TRUE, TRUE));
        CGoLogger second;
        second.SetOptions(GoLogOutputFile, kAllLevels);
        ASSERT_EQ(S_OK, second.Open(Path("Two.log").c_str(), TRUE, exclusive));
        EXPECT_EQ(1u, Files().count("Two_20240105_" + pid + ".log"));
    }
}

// Log lines name files and keys and the log often lies on a removable
// device: the files the logger creates are readable by their owner alone,
// the process-id name it falls back to included.
TEST_F(LoggerTest, LogFilesAreTheOwnersAlone)
{
    const mode_t previous = ::umask(0);
    CGoLogger first;
    first.SetOptions(GoLogOutputFile, kAllLevels);
    ASSERT_EQ(S_OK, first.Open(Path("App.log").c_str(), TRUE, TRUE));
    CGoLogger second;
    second.SetOptions(GoLogOutputFile, kAllLevels);
    ASSERT_EQ(S_OK, second.Open(Path("App.log").c_str(), TRUE, TRUE));
    ::umask(previous);
    const std::set<std::string> expected = {"App_20240105.log", "App_20240105_" + ProcessIdText() + ".log"};
    ASSERT_EQ(expected, Files());
    for (const std::string& name : expected) {
        EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(Path(name)).permissions()) << name;
    }
}

// The log lies on a device that may hold anything at its names. Nothing but
// a regular file reached without links is written: anything else at the
// dated name sends the log to the process-id name, as a file in use does,
// and with both names taken there is no file log and one line says so.
TEST_F(LoggerTest, ALinkFifoOrFolderAtALogNameIsRefusedAsAFileInUse)
{
    std::ofstream(Path("outside.txt")) << "not a log";
    fs::create_directory(Path("outside"));
    const std::string dated = "App_20240105.log";
    const std::string withPid = "App_20240105_" + ProcessIdText() + ".log";
    struct Row {
        const char* name;
        std::function<void(const std::string& at)> make;
    };
    const Row rows[] = {
        {"link to a file", [&](const std::string& at) { fs::create_symlink(Path("outside.txt"), at); }},
        {"link to nowhere", [&](const std::string& at) { fs::create_symlink(Path("nowhere.txt"), at); }},
        {"FIFO", [](const std::string& at) { ASSERT_EQ(0, ::mkfifo(at.c_str(), 0600)); }},
        {"folder", [](const std::string& at) { fs::create_directory(at); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        row.make(Path(dated));
        {
            CGoLogger log;
            log.SetOptions(GoLogOutputFile, kAllLevels);
            ASSERT_EQ(S_OK, log.Open(Path("App.log").c_str(), TRUE, TRUE));
            // Anything else would take the lines below.
            ASSERT_EQ(Path(withPid), std::string(log.GetFileName()));
            log.SetPrefixCallback(&vmtest::NoLogPrefix);
            // More than a pipe holds: a FIFO's reader would be waited on.
            EXPECT_TRUE(vmtest::FinishesInTime([&] {
                for (int i = 0; i < 5000; ++i) log.LogError("an error line that names a file on the device");
                return true;
            }));
            log.LogError("line");
        }
        EXPECT_NE(std::string::npos, Read(withPid).find("ERROR 09:05:07  line\n"));
        fs::remove(Path(withPid));

        // The same at the process-id name: no file at all.
        row.make(Path(withPid));
        CGoLogger log;
        log.SetOptions(GoLogOutputFile, kAllLevels);
        testing::internal::CaptureStderr();
        EXPECT_EQ(E_FAIL, log.Open(Path("App.log").c_str(), TRUE, TRUE));
        EXPECT_EQ("No log file: \"" + Path(dated) + "\" is in use, or no regular file reached without links\n",
                  testing::internal::GetCapturedStderr());
        EXPECT_TRUE(vmtest::FinishesInTime([&] {
            for (int i = 0; i < 5000; ++i) log.LogError("an error line that names a file on the device");
            return true;
        }));
        fs::remove_all(Path(dated));
        fs::remove_all(Path(withPid));
    }
    EXPECT_EQ("not a log", Read("outside.txt"));
    EXPECT_FALSE(fs::exists(Path("nowhere.txt")));

    // A link on the way to the log's folder leaves the log without a file too.
    fs::create_directory_symlink(Path("outside"), Path("linked"));
    CGoLogger log;
    log.SetOptions(GoLogOutputFile, kAllLevels);
    testing::internal::CaptureStderr();
    EXPECT_EQ(E_FAIL, log.Open(Path("linked/App.log").c_str(), TRUE, TRUE));
    EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("No log file: "));
    EXPECT_TRUE(fs::is_empty(Path("outside")));
}

TEST_F(LoggerTest, NoFileWithoutFileOutputOrPath)
{
    // Standard output only: the open fails before any category is registered.
    EXPECT_EQ(E_FAIL, GoInitLogger(Path("App.log").c_str(), TRUE, TRUE, nullptr, GoLogOutputStdout));
    {
        CGoLoggerPtr log = GoGetLogger();
        ASSERT_TRUE(log);
        EXPECT_FALSE(log->IsEnabled(GoLogLevelMessage, GoLogCategoryGeneral));
        EXPECT_TRUE(log->IsEnabled(GoLogLevelError, -1));
    }
    GoShutdownLogger();
    EXPECT_TRUE(Files().empty());

    // No path: no name is made up in the working folder.
    CGoLogger log;
    log.SetOptions(GoLogOutputFile, kAllLevels);
    EXPECT_EQ(E_FAIL, log.Open("", TRUE, TRUE));
    EXPECT_FALSE(fs::exists("_20240105_" + ProcessIdText()));
}

TEST_F(LoggerTest, IsEnabledOverLevelsAndCategories)
{
    CGoLogger log;
    log.RegisterCategory(0, "GENERAL", true);
    log.RegisterCategory(17, "VAULTIONPRO", false);
    log.RegisterCategory(22, "GUI", false);
    log.SetCategoryEnabled(22, true);
    log.SetCategoryEnabled(5, true);       // not registered: ignored
    log.RegisterCategory(300, "X", true);  // out of range: ignored

    const struct {
        DWORD mask;
        DWORD level;
        int category;
        bool enabled;
    } cases[] = {
        {kAllLevels, GoLogLevelError, -1, true},
        {kAllLevels, GoLogLevelError, 300, true},  // the category does not matter for errors
        {kAllLevels, GoLogLevelWarning, -1, true},
        {kAllLevels, GoLogLevelMessage, 0, true},
        {kAllLevels, GoLogLevelMessage, 22, true},
        {kAllLevels, GoLogLevelMessage, 17, false},  // registered, disabled
        {kAllLevels, GoLogLevelMessage, 5, false},   // never registered
        {kAllLevels, GoLogLevelMessage, -1, false},
        {kAllLevels, GoLogLevelMessage, 256, false},
        {kAllLevels, GoLogLevelMessage, 300, false},
        {kAllLevels, 3, -1, false},  // not a level
        {kAllLevels, 8, 0, false},
        {GoLogLevelError, GoLogLevelError, -1, true},
        {GoLogLevelError, GoLogLevelWarning, -1, false},
        {GoLogLevelError, GoLogLevelMessage, 0, false},
        {GoLogLevelWarning | GoLogLevelMessage, GoLogLevelError, -1, false},
        {GoLogLevelWarning | GoLogLevelMessage, GoLogLevelMessage, 0, true},
    };
    for (const auto& c : cases) {
        log.SetOptions(0, c.mask);
        EXPECT_EQ(c.enabled, log.IsEnabled(c.level, c.category))
            << "mask " << c.mask << " level " << c.level << " category " << c.category;
    }

    EXPECT_TRUE(log.IsCategoryEnabled(0));
    EXPECT_FALSE(log.IsCategoryEnabled(17));
    EXPECT_FALSE(log.IsCategoryEnabled(5));

    // Filtered entries are refused.
    log.SetOptions(0, GoLogLevelWarning | GoLogLevelMessage);
    EXPECT_EQ(E_FAIL, log.LogError("x"));
    EXPECT_EQ(E_FAIL, log.LogMessage(17, "x"));
    EXPECT_EQ(S_OK, log.LogMessage(0, L"x"));
}

TEST_F(LoggerTest, HeaderAtOpenAndAtEachChangeOfDate)
{
    const struct {
        GoLogTime from, to;
        const char* first;
        const char* second;  // null: no new file
    } cases[] = {
        {{2024, 1, 31, 23, 59, 59, 0}, {2024, 2, 1, 0, 0, 1, 0}, "App_20240131.log", "App_20240201.log"},
        {{2024, 1, 5, 8, 0, 0, 0}, {2024, 2, 5, 8, 0, 0, 0}, "App_20240105.log", "App_20240205.log"},
        {{2024, 1, 5, 8, 0, 0, 0}, {2025, 1, 5, 8, 0, 0, 0}, "App_20240105.log", "App_20250105.log"},
        {{2024, 1, 5, 8, 0, 0, 0}, {2024, 1, 5, 23, 59, 59, 0}, "App_20240105.log", nullptr},
    };
    int index = 0;
    for (const auto& c : cases) {
        const std::string sub = "case" + std::to_string(index++);
        fs::create_directory(m_dir / sub);
        g_headerCount = 0;
        g_now = c.from;
        ASSERT_EQ(S_OK, GoInitLogger(Path(sub + "/App.log").c_str(), TRUE, TRUE, &CountingHeader, GoLogOutputFile));
        GoSetLogPrefixCallback(&vmtest::NoLogPrefix);
        g_now = c.to;
        if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelMessage, GoLogCategoryGeneral)) {
            log->LogMessage(GoLogCategoryGeneral, "after");
        }
        GoShutdownLogger();

        const std::string first = Read(sub + "/" + c.first);
        EXPECT_EQ(0u, first.find("HEADER 1\n")) << first;
        if (c.second) {
            EXPECT_EQ(std::set<std::string>({c.first, c.second}), Files(sub));
            EXPECT_EQ(std::string::npos, first.find("after"));
            char time[16];
            std::snprintf(time, sizeof time, "%02d:%02d:%02d", c.to.hour, c.to.minute, c.to.second);
            EXPECT_EQ("HEADER 2\n" + std::string(time) + "  after\n" + time + "  Logger stopped...\n",
                      Read(sub + "/" + c.second));
        } else {
            EXPECT_EQ(std::set<std::string>({c.first}), Files(sub));
            EXPECT_NE(std::string::npos, first.find("23:59:59  after\n"));
            EXPECT_EQ(1, g_headerCount);
        }
    }
}

TEST_F(LoggerTest, TheNewDaysFileIsOpenedExclusiveWhateverTheFirstOpenAsked)
{
    CGoLogger shared;
    shared.SetOptions(GoLogOutputFile, kAllLevels);
    ASSERT_EQ(S_OK, shared.Open(Path("App.log").c_str(), TRUE, FALSE));
    SetNow(2024, 1, 6, 0, 0, 1);
    shared.CheckDayChange();
    ASSERT_EQ(1u, Files().count("App_20240106.log"));

    // Another shared writer of the new day is kept out of the file.
    CGoLogger other;
    other.SetOptions(GoLogOutputFile, kAllLevels);
    ASSERT_EQ(S_OK, other.Open(Path("App.log").c_str(), TRUE, FALSE));
    EXPECT_EQ(1u, Files().count("App_20240106_" + ProcessIdText() + ".log"));
}

TEST_F(LoggerTest, CleanUpByAgeAndSize)
{
    constexpr std::uintmax_t MB = 1 << 20;
    // Today is 10 January 2024 once the clock crosses midnight.
    const std::map<std::string, std::uintmax_t> fixture = {
        {"App_20240110.log", 2 * MB},       // today's, in use: never deleted
        {"App_20240109.log", 6 * MB},       // 1 day old
        {"App_20240108_01.mdmp", 5 * MB},   // 2 days, with a counter
        {"App_20240103.log", 4 * MB},       // 7 days
        {"App_20231231.log", 0},            // 10 days
        {"App_20240111.log", 1},            // future: left alone
        {"App_20240109_4242.log", 9 * MB},  // a process-id name carries no date
        {"App_notes.log", 9 * MB},          // no date
        {"App_20241399.log", 9 * MB},       // not a date
        {"App_20240101.txt", 9 * MB},       // another kind of file
        {"Other_20230101.log", 9 * MB},     // another log
    };
    const std::set<std::string> untouchable = {"App_20240110.log",  "App_20240111.log", "App_20240109_4242.log",
                                               "App_notes.log",     "App_20241399.log", "App_20240101.txt",
                                               "Other_20230101.log"};
    const struct {
        DWORD maxAgeDays;
        DWORD maxSizeMB;
        std::set<std::string> deleted;
        int counted;
    } cases[] = {
        {7, 0, {"App_20240103.log", "App_20231231.log"}, 2},
        {2, 0, {"App_20240108_01.mdmp", "App_20240103.log", "App_20231231.log"}, 3},
        {0, 10, {"App_20240108_01.mdmp", "App_20240103.log", "App_20231231.log"}, 3},  // 2 + 6 + 5 > 10
        {30, 20, {}, 0},
        {0, 0, {}, 0},  // no clean-up at all
        {0,
         1,
         {"App_20240110.log", "App_20240109.log", "App_20240108_01.mdmp", "App_20240103.log", "App_20231231.log"},
         4},  // today's file stays even so
    };
    for (const auto& c : cases) {
        for (const auto& [name, size] : fixture) {
            std::ofstream(Path(name)).close();
            fs::resize_file(Path(name), size);  // sparse: costs no disk
        }
        ASSERT_EQ(S_OK, GoProfileWriteString("", "LogDir", (m_dir.string() + "/").c_str()));
        ASSERT_EQ(S_OK, GoProfileWriteString("", "LogName", "App"));

        RunCleanUpAtMidnight("App.log", GoReadLogCleanUpFolders(), c.maxAgeDays, c.maxSizeMB);

        std::set<std::string> expected;
        for (const auto& [name, size] : fixture) {
            if (!c.deleted.count(name) || untouchable.count(name)) expected.insert(name);
        }
        EXPECT_EQ(expected, Files()) << c.maxAgeDays << " days, " << c.maxSizeMB << " MB";
        const std::string today = Read("App_20240110.log");
        if (c.maxAgeDays != 0 || c.maxSizeMB != 0) {
            EXPECT_NE(std::string::npos, today.find("Checking log files limit complete: " + std::to_string(c.counted) +
                                                    " files deleted\n"))
                << today;
        }
        for (const auto& entry : fs::directory_iterator(m_dir)) fs::remove(entry.path());
    }
    GoProfileWriteString("", "LogDir", "");
    GoProfileWriteString("", "LogName", "");
}

// A log folder reached through a link is no log folder: the clean-up
// deletes nothing there, as the log writes nothing there.
TEST_F(LoggerTest, TheCleanUpNeverReachesAFolderThroughALink)
{
    fs::create_directory(m_dir / "elsewhere");
    std::ofstream(Path("elsewhere/App_20240101.log")).close();
    fs::create_directory_symlink(m_dir / "elsewhere", m_dir / "app");
    RunCleanUpAtMidnight("Agent.log", {m_dir.string() + "/", "Agent", (m_dir / "app").string() + "/", "App"}, 7, 0);
    EXPECT_EQ(std::set<std::string>{"App_20240101.log"}, Files("elsewhere"));
}

// A link at a dated name is no log: what it points to neither counts
// against the size limit, which would have real logs go early, nor goes.
TEST_F(LoggerTest, TheCleanUpNeitherFollowsNorCountsALinkAtADatedName)
{
    constexpr std::uintmax_t MB = 1 << 20;
    fs::create_directory(m_dir / "logs");
    std::ofstream(Path("big.bin")).close();
    fs::resize_file(Path("big.bin"), 50 * MB);  // sparse: costs no disk
    fs::create_symlink(Path("big.bin"), m_dir / "logs/App_20240109.log");
    for (const char* name : {"logs/App_20240108.log", "logs/App_20240107.log"}) {
        std::ofstream(Path(name)).close();
        fs::resize_file(Path(name), MB);
    }
    RunCleanUpAtMidnight("App.log", {(m_dir / "logs").string() + "/", "App", "", ""}, 0, 10);

    // Files() takes the link for what it points to.
    EXPECT_EQ((std::set<std::string>{"App_20240107.log", "App_20240108.log", "App_20240109.log"}), Files("logs"));
    EXPECT_TRUE(fs::is_symlink(m_dir / "logs/App_20240109.log"));
    EXPECT_EQ(50 * MB, fs::file_size(Path("big.bin")));
    EXPECT_NE(std::string::npos, Read("App_20240110.log").find("Checking log files limit complete: 0 files deleted"));
}

// Swaps the log folder for a link to another folder at the first line the
// clean-up writes after its listing, the "Deleting log file" line, as
// someone with the device in hand could.
std::string g_swapFolder;
std::string g_swapTarget;
int g_linesToSwap = -1;

std::ostream& SwapFolderAfterListing(std::ostream& stream)
{
    if (g_linesToSwap >= 0 && g_linesToSwap-- == 0) {
        fs::rename(g_swapFolder, g_swapFolder + ".listed");
        fs::create_directory_symlink(g_swapTarget, g_swapFolder);
    }
    return stream;
}

TEST_F(LoggerTest, TheCleanUpDeletesInTheFolderItListedNotThroughALinkPutThereSince)
{
    fs::create_directory(m_dir / "logs");
    fs::create_directory(m_dir / "elsewhere");
    std::ofstream(Path("logs/App_20240101.log")).close();
    std::ofstream(Path("elsewhere/App_20240101.log")).close();
    RunCleanUpAtMidnight("App.log", {(m_dir / "logs").string() + "/", "App", "", ""}, 7, 0, [this] {
        GoSetLogPrefixCallback(&SwapFolderAfterListing);
        g_swapFolder = (m_dir / "logs").string();
        g_swapTarget = (m_dir / "elsewhere").string();
        g_linesToSwap = 1;  // the "Checking log files limit" line comes first, before the listing
    });
    g_linesToSwap = -1;

    ASSERT_TRUE(fs::is_symlink(m_dir / "logs")) << "the folder was not swapped";
    EXPECT_EQ(std::set<std::string>{"App_20240101.log"}, Files("elsewhere"));
    EXPECT_EQ(std::set<std::string>{}, Files("logs.listed"));
}

TEST_F(LoggerTest, OnlyAnAgentsCleanUpTakesTheApplicationLogsAlong)
{
    const struct {
        const char* name;
        std::set<std::string> left;
        std::set<std::string> appLeft;
    } cases[] = {
        {"Agent", {"Agent_20240109.log", "Agent_20240110.log"}, {"App_20240109.log"}},
        {"Service", {"Service_20240109.log", "Service_20240110.log"}, {"App_20240101.log", "App_20240109.log"}},
    };
    for (const auto& c : cases) {
        const std::string name = c.name;
        fs::create_directory(m_dir / "app");
        for (const std::string& file :
             {name + "_20240101.log", std::string("app/App_20240101.log"), std::string("app/App_20240109.log")}) {
            std::ofstream(Path(file)).close();
        }
        RunCleanUpAtMidnight(name + ".log", {m_dir.string() + "/", name, (m_dir / "app").string() + "/", "App"}, 7, 0);

        EXPECT_EQ(c.left, Files()) << name;
        EXPECT_EQ(c.appLeft, Files("app")) << name;
        fs::remove_all(m_dir);
        fs::create_directory(m_dir);
    }
}

TEST_F(LoggerTest, CountedStartsAndAFetchedLoggerOutlivesTheLastStop)
{
    ASSERT_EQ(S_OK, GoInitLogger(Path("App.log").c_str(), TRUE, TRUE, nullptr, GoLogOutputFile));
    CGoLoggerPtr first = GoGetLogger();
    EXPECT_EQ(S_OK, GoInitLogger(Path("Other.log").c_str(), FALSE, FALSE, nullptr, GoLogOutputStdout));
    EXPECT_EQ(first, GoGetLogger());  // the second start only counts
    GoShutdownLogger();
    EXPECT_EQ(first, GoGetLogger());  // still running
    GoShutdownLogger();
    EXPECT_EQ(nullptr, GoGetLogger());
    EXPECT_EQ(S_OK, GoShutdownLogger());  // an extra stop changes nothing
    EXPECT_EQ(nullptr, GoGetLogger());

    // The caller that fetched it can still write.
    first->SetPrefixCallback(&vmtest::NoLogPrefix);
    EXPECT_EQ(S_OK, first->LogError("late"));
    first.reset();
    const std::string text = Read("App_20240105.log");
    EXPECT_TRUE(text.ends_with("Logger stopped...\nERROR 09:05:07  late\n")) << text;
    EXPECT_FALSE(fs::exists(Path("Other.log")));
}

TEST_F(LoggerTest, FetchingWhileAnotherThreadStopsIsSafe)
{
    std::atomic<bool> done{false};
    std::thread writer([&] {
        while (!done) {
            if (CGoLoggerPtr log = GoGetLogger(); log && log->IsEnabled(GoLogLevelError, -1)) log->LogError("busy");
        }
    });
    for (int i = 0; i < 200; ++i) {
        GoInitLogger(Path("App.log").c_str(), TRUE, TRUE, nullptr, GoLogOutputFile);
        GoShutdownLogger();
    }
    done = true;
    writer.join();
    EXPECT_EQ(nullptr, GoGetLogger());
}

}  // namespace
