// covers the command-line switch, the log settings, the logger's start with
// its header and categories, and a level-2 log of a whole start.
#include "AppTestSupport.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "VaultionproMobile/system/AppStartInfo.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/settings/GoProfile.h"

#include "VaultionproMobile/framework/VmWinApp.h"
#include "VaultionproMobile/system/VmSignalLog.h"
#include "platform/ShareLock.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace apptest;

namespace {

// Tests the program's logging from outside. A parameter table runs VmParseCommandLine over
// argument lists and checks the log level and document name it leaves in CCmdLineInfo. A second
// copy of the test binary checks that Qt's own options are stripped before parsing, and a fixed
// clock pins the header text. The AppTest cases write LogLevel and LogCategoryFlags with
// GoProfileWriteInt, call StartLogging and then StopLogging, and read the day's file back with
// ReadLog. They also check where lines go when a second copy holds the file or links sit on the
// device, and that a full level-2 start logs no password.
struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    int level;
    const char* fileName;  // what reaches the framework as a document
};

class CommandLineTable : public testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTable, TheSwitchAndItsLevel)
{
    const CommandLineCase& row = GetParam();
    // The parser gets a whole argv with the program name first, as the program itself would pass
    // it, so each row lists only what follows that name.
    std::vector<std::string> arguments{"VaultionproMobile"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    CPvVpMobileAppBase::CCmdLineInfo info;
    VmParseCommandLine(arguments, info);
    EXPECT_EQ(info.GetLogLevel(), row.level);
    EXPECT_EQ(info.m_strFileName, row.fileName);
}

// Each row is the arguments after the program name, with the level and document they must give.
// /log and -log match in any case. /log alone gives 1, but /log followed only by another switch
// gives 0, while a level after that switch still counts ("/log /x 2" gives 2). The level is read
// from its leading digits ("2x" gives 2), and a non-number after /log gives 1 without becoming the
// document. The lambda names each instance after its row, so the names must be unique identifiers.
INSTANTIATE_TEST_SUITE_P(
    Rows, CommandLineTable,
    testing::Values(CommandLineCase{"Nothing", {}, 0, ""}, CommandLineCase{"SlashLogAlone", {"/log"}, 1, ""},
                    CommandLineCase{"UpperCaseWithLevel2", {"-LOG", "2"}, 2, ""},
                    CommandLineCase{"LevelBeginningWith2", {"/Log", "2x"}, 2, ""},
                    CommandLineCase{"WordIsLevel1", {"/log", "word"}, 1, ""},
                    CommandLineCase{"AnotherSwitchLeavesItOff", {"/log", "/x"}, 0, ""},
                    CommandLineCase{"AnotherSwitchKeepsTheWaitForALevel", {"/log", "/x", "2"}, 2, ""},
                    CommandLineCase{"ASwitchBeforeTheLogSwitch", {"-x", "/log"}, 1, ""},
                    CommandLineCase{"DocumentAfterTheLevel", {"/log", "1", "report.txt"}, 1, "report.txt"}),
    [](const testing::TestParamInfo<CommandLineCase>& row) { return std::string(row.param.name); });

// Qt's options leave the program's arguments only in a process whose Qt
// application the program makes itself, so this half runs in a fresh copy of
// the test program (see AppTestMain).
TEST(QtOptionsInAFreshProcess, AreNotTheProgramsArguments)
{
    // Under the usual test main a QApplication already exists, so this test only does its work in
    // the child started by the next test, which sets VM_TEST_WITHOUT_QT_APPLICATION.
    if (QApplication::instance() != nullptr) GTEST_SKIP() << "runs only as the child of the test below";
    // Only CVmWinApp's argument handling is used here; InitInstance is stubbed to return false.
    struct Program : CVmWinApp {
        bool InitInstance() override { return false; }
    } program;
    char* argv[] = {const_cast<char*>("VaultionproMobile"),
                    const_cast<char*>("-style"),
                    const_cast<char*>("fusion"),
                    const_cast<char*>("-platform"),
                    const_cast<char*>("offscreen"),
                    const_cast<char*>("-log"),
                    const_cast<char*>("2")};
    // The count 7 matches the seven entries: "-style fusion" and "-platform offscreen" are Qt's
    // options, and "-log 2" is the program's.
    program.SetArguments(7, argv);
    program.EnsureApplicationObject();
    // After EnsureApplicationObject builds the Qt application, GetArguments holds only what Qt
    // left: the name and "-log 2". Qt's pairs can therefore neither be taken as a document nor sit
    // between -log and its level.
    EXPECT_EQ(program.GetArguments(), (std::vector<std::string>{"VaultionproMobile", "-log", "2"}));
    CPvVpMobileAppBase::CCmdLineInfo info;
    VmParseCommandLine(program.GetArguments(), info);
    EXPECT_EQ(info.GetLogLevel(), 2);
    EXPECT_EQ(info.m_strFileName, "");
}

TEST(CommandLine, QtOptionsNeitherNameADocumentNorStopTheLogSwitch)
{
    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VM_TEST_WITHOUT_QT_APPLICATION"), QStringLiteral("1"));
    child.setProcessEnvironment(environment);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Runs this same binary filtered to the test above. The environment variable keeps the child
    // from making its QApplication first, and the merged channels put its gtest output and errors
    // into one stream for the failure message.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=QtOptionsInAFreshProcess.*")});
    // Allows two minutes for the child to start Qt and run one test; on a timeout the test stops
    // here instead of reading partial output.
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // An exit code of 0 would also come from a child whose test skipped, so the summary must show
    // exactly one test passed.
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test"))) << output.toStdString();
}

// A log clock that returns a fixed time, so the header's start line can be compared as exact text.
// The test also copies this time into startTime.
GoLogTime FixedNow()
{
    GoLogTime now;
    now.year = 2024;
    now.month = 3;
    now.day = 2;
    now.hour = 0;
    now.minute = 5;
    return now;
}

TEST(LogFileHeader, StartTimeAndContinuation)
{
    AppStartInfo& info = GetAppStartInfo();
    // The global start info is copied here and restored after the headers are written, and the
    // previous clock is put back, so later tests see neither the set host name nor the fixed time.
    const AppStartInfo kept = info;
    info.computerName = "device-host";
    info.osVersion.majorVersion = 6;
    info.osVersion.minorVersion = 1;
    info.osVersion.buildNumber = 7601;
    info.osVersion.servicePackMajor = 1;
    info.startTime = FixedNow();
    const GoLogClock previous = GoSetLogClock(&FixedNow);

    std::ostringstream sameDay;
    WriteLogFileHeader(sameDay);
    // With the start a day earlier than the clock's day, the header writes "(continue)" after the
    // start instead of the plain start line.
    info.startTime.day = 1;
    std::ostringstream nextDay;
    WriteLogFileHeader(nextDay);
    GoSetLogClock(previous);
    info = kept;

    // A rule of 69 '=' opens the header with a newline after it and closes it after a newline, so
    // the first and last 70 characters are checked.
    const std::string rule(69, '=');
    const std::string text = sameDay.str();
    EXPECT_EQ(text.substr(0, 70), rule + "\n");
    // The start is written day first, then month, then year, followed by "..." and the program
    // version from VmProgramVersion before it.
    EXPECT_NE(text.find("\n VaultionPro Mobile: " + std::string(VmProgramVersion()) + "   started 2/3/2024...\n"),
              std::string::npos);
    // The OS version is major.minor.build, then "sp" and the service-pack major number, on the
    // line after the machine name.
    EXPECT_NE(text.find("\n   Machine name  : device-host\n   OS Version    : 6.1.7601 sp 1"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 70), "\n" + rule);
    EXPECT_NE(nextDay.str().find("started 1/3/2024 (continue)...\n"), std::string::npos);
}

// The log file of the day, read whole.
std::string ReadLog(const std::string& exeFolder)
{
    // Looks for VaultionMobile_*.log in the Logs folder under the executable folder. Anything
    // other than exactly one match, or a file that cannot be opened, gives an empty string.
    const QDir logs(QString::fromStdString(exeFolder + "VaultionMobileData/Logs"));
    const QStringList files = logs.entryList({QStringLiteral("VaultionMobile_*.log")}, QDir::Files);
    if (files.size() != 1) return std::string();
    QFile file(logs.filePath(files.first()));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().toStdString();
}

// One logger start: the LogLevel and LogCategoryFlags to write, the summary line the log must
// contain, and the categories that must be on or off.
struct CategoryCase {
    const char* name;
    int logLevel;
    int categoryFlags;
    const char* line;
    std::vector<int> on;
    std::vector<int> off;
};

// Joins the app fixture with a parameter row, so every row gets AppTest's setup and teardown.
class LogCategories : public AppTest, public testing::WithParamInterface<CategoryCase> {};

TEST_P(LogCategories, FlagsChooseTheCategories)
{
    const CategoryCase& row = GetParam();
    // The two profile values are written after SetLogSettings and before StartLogging. The test
    // also expects SetLogSettings to have pointed debuglogdir at the Logs folder.
    CPvVpMobileAppBase::SetLogSettings();
    GoProfileWriteInt("", "LogLevel", row.logLevel);
    GoProfileWriteInt("", "LogCategoryFlags", row.categoryFlags);
    ASSERT_EQ(App().StartLogging(), S_OK);
    CGoLoggerPtr log = GoGetLogger();
    ASSERT_TRUE(log);
    for (int category : row.on) EXPECT_TRUE(log->IsCategoryEnabled(category)) << category;
    for (int category : row.off) EXPECT_FALSE(log->IsCategoryEnabled(category)) << category;
    log.reset();
    App().StopLogging();
    // LogCategoryFlags goes back to 0, so a row's flags do not reach later tests that share the
    // profile.
    GoProfileWriteInt("", "LogCategoryFlags", 0);

    std::string debugFolder;
    GoProfileReadString("", "debuglogdir", debugFolder, "");
    EXPECT_EQ(debugFolder, ExeFolder() + "VaultionMobileData/Logs/");
    const std::string text = ReadLog(ExeFolder());
    EXPECT_NE(text.find(std::string("  ") + row.line + "\n"), std::string::npos) << text;
}

// Level 1 with no flags logs only category 0, and level 2 widens the set. A non-zero
// LogCategoryFlags replaces the level's set outright, and the summary then reports LogLevel=1
// although 2 was written.
INSTANTIATE_TEST_SUITE_P(
    Rows, LogCategories,
    testing::Values(
        CategoryCase{
            "Level1", 1, 0, "Logged category flags 0x1 (LogCategoryFlags=0x0, LogLevel=1)", {0}, {1, 2, 3, 4, 17, 22}},
        CategoryCase{"Level2",
                     2,
                     0,
                     "Logged category flags 0x2100f (LogCategoryFlags=0x0, LogLevel=2)",
                     {0, 1, 2, 3, 17, 22},
                     {4}},
        CategoryCase{"FlagsWin",
                     2,
                     0x14,
                     "Logged category flags 0x14 (LogCategoryFlags=0x14, LogLevel=1)",
                     {2, 4},
                     {0, 1, 3, 17, 22}}),
    [](const testing::TestParamInfo<CategoryCase>& row) { return std::string(row.param.name); });

TEST_F(AppTest, ASecondCopysCrashLinesGoToItsOwnLogFile)
{
    // The first copy holds the day's file; the second's logger takes the
    // name with its process id, and its signal lines must follow it there.
    CPvVpMobileAppBase::SetLogSettings();
    const QString logs = QString::fromStdString(ExeFolder() + "VaultionMobileData/Logs/");
    ASSERT_TRUE(QDir().mkpath(logs));
    const GoLogTime today = GoLogNow();
    // Builds the day's file name from the logger's own clock, with a four-digit year and two-digit
    // month and day.
    const QString dated = logs + QString::asprintf("VaultionMobile_%04u%02u%02u.log", unsigned(today.year),
                                                   unsigned(today.month), unsigned(today.day));
    QFile first(dated);
    ASSERT_TRUE(first.open(QIODevice::WriteOnly));
    // The share lock on the open file keeps the day's name busy, as a first running copy would, so
    // the logger must take the name with the process id.
    ASSERT_EQ(vmplat::LockShareMode(first.handle(), true), DWORD{ERROR_SUCCESS});

    ASSERT_EQ(App().StartLogging(), S_OK);
    // The signal log writes on its own path, so this checks that its line reaches the file the
    // logger chose.
    VmSignalLogError("line from a signal");
    App().StopLogging();
    VmCloseSignalLog();

    // The fallback name swaps ".log" for "_" plus the process id padded to at least four digits,
    // then ".log"; process id 812 gives "_0812.log".
    QFile own(dated.chopped(4) + QStringLiteral("_%1.log").arg(::getpid(), 4, 10, QLatin1Char('0')));
    ASSERT_TRUE(own.open(QIODevice::ReadOnly));
    EXPECT_TRUE(own.readAll().contains("  line from a signal\n"));
    first.close();
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The first copy's file stays empty: neither the logger nor the signal line wrote into the
    // locked file.
    EXPECT_EQ(first.readAll(), QByteArray());
}

// The device may hold links at the log's names. A link at the day's log
// leaves the file it points to untouched (the log takes the name with the
// process id); a link on the way to the log folder leaves the run without
// a file log, said on the standard error output, and nothing is made where
// the link points.
TEST_F(AppTest, LinksOnTheDeviceNeverTakeTheLog)
{
    CPvVpMobileAppBase::SetLogSettings();
    const std::string outside = ExeFolder() + "outside";
    // An outside folder holding one file, for the links to point at. Its content and entry count
    // are checked at the end.
    ASSERT_TRUE(std::filesystem::create_directory(outside));
    std::ofstream(outside + "/file.txt") << "someone's file";
    const std::string logs = ExeFolder() + "VaultionMobileData/Logs/";
    ASSERT_TRUE(std::filesystem::create_directories(logs));
    const GoLogTime today = GoLogNow();
    char dated[64];
    std::snprintf(dated, sizeof dated, "VaultionMobile_%04u%02u%02u", unsigned(today.year), unsigned(today.month),
                  unsigned(today.day));
    // The day's log name is made a symlink to that file before logging starts.
    std::filesystem::create_symlink(outside + "/file.txt", logs + dated + ".log");

    ASSERT_EQ(App().StartLogging(), S_OK);
    CGoLoggerPtr log = GoGetLogger();
    ASSERT_TRUE(log);
    char withPid[80];
    std::snprintf(withPid, sizeof withPid, "%s_%04u.log", dated, unsigned(::getpid()));
    // The logger does not write through the link; it takes the name with the process id, padded as
    // in the previous test.
    EXPECT_EQ(log->GetFileName(), logs + withPid);
    log.reset();
    App().StopLogging();

    // Second half: the data folder itself becomes a link to the outside folder, so the path to
    // Logs runs through a link.
    std::filesystem::remove_all(ExeFolder() + "VaultionMobileData");
    std::filesystem::create_directory_symlink(outside, ExeFolder() + "VaultionMobileData");
    CPvVpMobileAppBase::SetLogSettings();  // as the next run does
    testing::internal::CaptureStderr();
    // The start fails with E_FAIL and prints "No log file: " on stderr, and debuglogdir falls back
    // to the executable folder itself.
    EXPECT_EQ(App().StartLogging(), E_FAIL);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("No log file: "), std::string::npos);
    std::string debugFolder;
    GoProfileReadString("", "debuglogdir", debugFolder, "");
    EXPECT_EQ(debugFolder, ExeFolder());
    App().StopLogging();
    GoShutdownLogger();  // the failed start counted as well

    std::ifstream in(outside + "/file.txt");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "someone's file");
    // One entry remains in the outside folder, so no Logs folder or log file was made through the
    // link.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(outside), {}), 1);
}

TEST_F(AppTest, ALevel2LogOfAWholeRunHoldsNoPassword)
{
    // The real manager: its login is what would log a password.
    Seam().Then(PressButton(IDC_START_AGREE));
    // The scripted answers are used in order: the first dialog gets the agree button, the next
    // gets the password typed.
    Seam().Then(TypePassword(QStringLiteral("Geheim-Wort 42")));
    // Log level 2 comes from the command line, as it would in a real start.
    char* argv[] = {const_cast<char*>("VaultionproMobile"), const_cast<char*>("-log"), const_cast<char*>("2")};
    App().SetArguments(3, argv);
    // The start must finish with InitInstance returning true, and the log must show the
    // wrong-password path and Login's result.
    ASSERT_TRUE(App().InitInstance());
    App().ExitInstance();

    const std::string text = ReadLog(ExeFolder());
    EXPECT_NE(text.find("CVaultionproMobileApp::InitInstance() - wrong password"), std::string::npos) << text;
    EXPECT_NE(text.find("== CVaultionproMobileApp::Login() : 0x8023010b =="), std::string::npos);
    // The password is searched for in two pieces, so neither half may appear anywhere in the log.
    EXPECT_EQ(text.find("Geheim"), std::string::npos);
    EXPECT_EQ(text.find("Wort 42"), std::string::npos);
}

}  // namespace
