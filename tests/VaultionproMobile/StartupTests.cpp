// covers start-up and exit of the application object: the start-up table,
// the busy login, the logger's failed start and ExitInstance's lines.
#include "AppTestSupport.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "ZiVir/xmlrpc/tls/GoResourceDataLoader.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "encryption/base/VmHResult.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestPipeFolder.h"

#include <QApplication>
#include <QCursor>
#include <QMainWindow>

#include <chrono>
#include <cstdio>
#include <future>
#include <string>
#include <thread>

using namespace apptest;

namespace {

// How far a start gets towards the password prompt, and how the script answers it: NotReached
// queues no answer, Cancel presses IDCANCEL, and Password types the password.
enum class Prompt { NotReached, Cancel, Password };

// One row of the start-up table. dataBefore and dataAfter are the settings value "Data" before the
// start and as expected after it, with kNone meaning absent. mainWindow is both the expected
// result of InitInstance and whether the main window is visible.
struct StartupCase {
    const char* name;
    bool agree;
    bool agentInstalled;
    Prompt prompt;
    HRESULT setPasswordResult;
    DWORD dataBefore;  // 0xFFFFFFFF: no value
    const char* message;
    bool mainWindow;
    DWORD dataAfter;
};

class StartupTable : public AppTest, public testing::WithParamInterface<StartupCase> {};

TEST_P(StartupTable, MessageWindowAndFailedLoginCount)
{
    const StartupCase& row = GetParam();
    // An agent that is installed but does not answer: nothing listens in
    // the test's own pipe folder.
    const vmtest::ScopedPipeFolder pipes("startup-pipes");
    if (row.agentInstalled) InstallAgentKey();
    // A row with kNone leaves the value unwritten. NoKeySetOpens starts without it and expects 1;
    // EachStartCountsAgain starts at 4 and expects 5.
    if (row.dataBefore != 0xFFFFFFFF) VmWriteProfileInt(kVmSettingsSection, L"Data", row.dataBefore);
    // Made before the start so the test can read lastPassword afterwards. The application owns it
    // only once the factory has run; otherwise the test deletes it at the end.
    auto* manager = new StandInManager(row.setPasswordResult);
    bool managerMade = false;
    App().SetManagerFactory([&] {
        managerMade = true;
        return manager;
    });
    // Answers are queued in the order the dialogs appear: the start screen first, then the
    // password prompt. ScriptsLeft is checked below, so a row queues a prompt answer only when its
    // start reaches the prompt.
    Seam().Then(PressButton(row.agree ? IDC_START_AGREE : IDC_START_CANCEL));
    if (row.prompt == Prompt::Cancel) Seam().Then(PressButton(IDCANCEL));
    if (row.prompt == Prompt::Password) Seam().Then(TypePassword(QStringLiteral("Mobil-Schlüssel 7")));

    char* argv[] = {const_cast<char*>("VaultionproMobile")};
    App().SetArguments(1, argv);
    const bool started = App().InitInstance();

    EXPECT_EQ(started, row.mainWindow);
    EXPECT_FALSE(Seam().ScriptsLeft());
    EXPECT_EQ(Seam().MessageTexts(), row.message ? QStringList{QString::fromUtf8(row.message)} : QStringList{});
    EXPECT_EQ(App().GetMainWnd() != nullptr && App().GetMainWnd()->isVisible(), row.mainWindow);
    if (row.mainWindow) {
        EXPECT_EQ(App().GetMainWnd()->windowTitle(), QStringLiteral("Quillmere - Vaultion Mobile Standard Edition "));
        // The password reaches the manager with ü as the single byte 0xFC, not in UTF-8.
        EXPECT_EQ(manager->lastPassword, "Mobil-Schl\xFCssel 7");
        EXPECT_EQ(App().GetRepository().GetDefFek2Len(), 2048u);
    }
    EXPECT_EQ(SettingsValue(L"Data"), row.dataAfter);
    App().ExitInstance();
    EXPECT_EQ(App().GetVaultionManager(), nullptr);
    // Only when the factory never ran does the test still own the manager.
    if (!managerMade) delete manager;
}

// Every start shows Spanish texts, whatever language was shown before.
constexpr DWORD kNone = 0xFFFFFFFF;
// Each row's name becomes the test's name, so names must stay unique. WrongPasswordFromTheManager
// still opens the main window with no message and counts Data to 1. LoginError, in contrast, stops
// with a message and leaves Data unwritten.
INSTANTIATE_TEST_SUITE_P(
    Rows, StartupTable,
    testing::Values(StartupCase{"StartScreenCancelled", false, false, Prompt::NotReached, S_OK, kNone, nullptr, false,
                                kNone},
                    StartupCase{"AgentInstalled", true, true, Prompt::NotReached, S_OK, kNone,
                                "Initialization failed: 0x80004005", false, kNone},
                    StartupCase{"PromptCancelled", true, false, Prompt::Cancel, S_OK, kNone, nullptr, false, kNone},
                    StartupCase{"NoKeySetOpens", true, false, Prompt::Password, S_OK, kNone, nullptr, true, 1},
                    StartupCase{"EachStartCountsAgain", true, false, Prompt::Password, S_OK, 4, nullptr, true, 5},
                    StartupCase{"WrongPasswordFromTheManager", true, false, Prompt::Password, VM_E_INVALID_ARG, kNone,
                                nullptr, true, 1},
                    StartupCase{"LoginError", true, false, Prompt::Password, E_ACCESSDENIED, kNone,
                                "Error en el procedimiento de inicio de sesión: 0x80070005", false, kNone}),
    [](const testing::TestParamInfo<StartupCase>& row) { return std::string(row.param.name); });

TEST_F(AppTest, TheLoginRunsOffTheUserInterfaceThreadUnderTheWaitCursor)
{
    auto* manager = new StandInManager(S_OK);
    App().SetManagerFactory([&] { return manager; });
    // The promise is kept by a call queued to the interface thread. If that thread were stuck
    // inside the login, the call would never run.
    std::promise<bool> sawWaitCursor;
    std::future<bool> answer = sawWaitCursor.get_future();
    std::thread::id loginThread;
    bool released = false;
    manager->duringLogin = [&] {
        loginThread = std::this_thread::get_id();
        // Answered only while the user-interface thread handles events.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                const QCursor* cursor = QApplication::overrideCursor();
                sawWaitCursor.set_value(cursor && cursor->shape() == Qt::WaitCursor);
            },
            Qt::QueuedConnection);
        // The 30-second limit makes a blocked interface thread fail the test as released == false
        // instead of hanging it.
        released = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
    };
    Seam().Then(PressButton(IDC_START_AGREE));
    Seam().Then(TypePassword(QStringLiteral("slow one")));
    char* argv[] = {const_cast<char*>("VaultionproMobile")};
    App().SetArguments(1, argv);

    ASSERT_TRUE(App().InitInstance());
    EXPECT_TRUE(released);
    EXPECT_NE(loginThread, std::this_thread::get_id());
    EXPECT_TRUE(answer.get());
    // The wait cursor is removed again once the login is over.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    App().ExitInstance();
}

TEST_F(AppTest, ALoggerThatCannotStartIsReportedAndStartUpGoesOn)
{
    // A file where the log folder's parent should be: the folder cannot be
    // made, so the logger finds no file to open.
    const std::string blocker = ExeFolder() + "not-a-folder";
    // Creates a plain file under the name the log folder's parent will have.
    std::FILE* file = std::fopen(blocker.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    // The trailing slash makes the file stand as a folder in the executable's path, so nothing can
    // be created beneath it.
    VmSetExecutableFolderForTest(blocker + "/");
    Seam().Then(PressButton(IDC_START_CANCEL));
    // /log is what makes the start try to begin logging.
    char* argv[] = {const_cast<char*>("VaultionproMobile"), const_cast<char*>("/log")};
    App().SetArguments(2, argv);

    EXPECT_FALSE(App().InitInstance());
    ASSERT_EQ(Seam().Messages().size(), 1u);
    // Only the start of the text is fixed, so the test allows for text that follows the code.
    EXPECT_TRUE(Seam().Messages()[0].text.startsWith(QStringLiteral("Failed to start logging system: 0x80004005.")))
        << Seam().Messages()[0].text.toStdString();
    EXPECT_EQ(Seam().Messages()[0].icon, VmMessageIcon::Error);
    EXPECT_FALSE(App().IsLoggingStarted());
    App().ExitInstance();
    // The logger's start is counted even when it fails.
    GoShutdownLogger();
}

TEST_F(AppTest, TheStartLetsTheTransportFindTheProgramsResources)
{
    // Cleared first, so any loader found afterwards was set by InitInstance, even by a start
    // cancelled at its first screen.
    GoSetResourceDataLoader(nullptr);
    Seam().Then(PressButton(IDC_START_CANCEL));
    char* argv[] = {const_cast<char*>("VaultionproMobile")};
    App().SetArguments(1, argv);
    ASSERT_FALSE(App().InitInstance());

    DWORD size = 0;
    const BYTE* logo = CGoTrafficEncryptionManager::LoadResourceData(IDB_MAKER_LOGO, "PNG", &size);
    ASSERT_NE(logo, nullptr);
    ASSERT_GT(size, 8u);
    // A PNG file begins with an 8-byte signature whose bytes 1 to 3 spell "PNG", which is why size
    // must exceed 8.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(logo) + 1, 3), "PNG");
    // The same id under a type with no resource yields nullptr.
    EXPECT_EQ(CGoTrafficEncryptionManager::LoadResourceData(IDB_MAKER_LOGO, "NOSUCHTYPE", &size), nullptr);
    App().ExitInstance();
}

TEST_F(AppTest, ExitAfterAFailedStartWritesOnlyItsTwoLines)
{
    Seam().Then(PressButton(IDC_START_CANCEL));
    char* argv[] = {const_cast<char*>("VaultionproMobile")};
    App().SetArguments(1, argv);
    ASSERT_FALSE(App().InitInstance());

    // The capture starts after the failed start, so only the lines ExitInstance writes are
    // counted.
    vmtest::TestLogCapture log;
    App().ExitInstance();
    const QStringList lines = QString::fromStdString(log.Take()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('|')).toStdString();
    for (const QString& line : lines) {
        // Both lines carry the manager's uninitialization marker, so after a failed start
        // ExitInstance logs nothing else.
        EXPECT_TRUE(line.endsWith(QStringLiteral(" == CVaultionproMobileApp::UninitializeVaultionManager() ==")))
            << line.toStdString();
    }
}

// A manager whose Initialize fails with the code the test chose.
class FailingManager : public StandInManager {
public:
    // The base gets S_OK, so only Initialize fails.
    explicit FailingManager(HRESULT code) : StandInManager(S_OK), m_code(code) {}
    HRESULT Initialize() override { return m_code; }

private:
    HRESULT m_code;
};

// A Win32 code (0x8007xxxx) is followed by its system text: ERROR_ACCESS_DENIED gives 0x80070005
// then "Access was denied.". A code with no system text, such as 0x80073FFF, and codes from other
// facilities, such as E_FAIL or the program's own, show only the code.
struct InitFailureCase {
    const char* name;
    // False: the manager cannot be made (its allocation fails).
    bool made;
    HRESULT code;
    const char* message;
};

class InitializationFailed : public AppTest, public testing::WithParamInterface<InitFailureCase> {};

TEST_P(InitializationFailed, TheSystemTextFollowsTheCodeOfAWin32Failure)
{
    const InitFailureCase& row = GetParam();
    App().SetManagerFactory([&]() -> CPvMobileVaultionManager* {
        // A factory that returns nullptr stands for a failed allocation. It is reported as
        // 0x80070008, the Win32 out-of-memory code, with its text.
        if (!row.made) return nullptr;
        return new FailingManager(row.code);
    });
    Seam().Then(PressButton(IDC_START_AGREE));
    char* argv[] = {const_cast<char*>("VaultionproMobile")};
    App().SetArguments(1, argv);

    EXPECT_FALSE(App().InitInstance());
    ASSERT_EQ(Seam().Messages().size(), 1u);
    EXPECT_EQ(Seam().Messages()[0].text, QString::fromUtf8(row.message));
    EXPECT_EQ(Seam().Messages()[0].icon, VmMessageIcon::Error);
    // No prompt followed.
    EXPECT_FALSE(Seam().ScriptsLeft());
    // The start screen is the only dialog that ran; no password prompt followed the failure.
    EXPECT_EQ(Seam().DialogsRun().size(), 1);
    App().ExitInstance();
}

// The text follows the code directly, with no separator.
INSTANTIATE_TEST_SUITE_P(
    Rows, InitializationFailed,
    testing::Values(InitFailureCase{"ManagerNotMade", false, S_OK,
                                    "Initialization failed: 0x80070008There is not enough memory for this command."},
                    InitFailureCase{"Win32Code", true, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED),
                                    "Initialization failed: 0x80070005Access was denied."},
                    InitFailureCase{"Win32CodeWithoutText", true, HRESULT_FROM_WIN32(0x3FFF),
                                    "Initialization failed: 0x80073FFF"},
                    InitFailureCase{"GeneralFailure", true, E_FAIL, "Initialization failed: 0x80004005"},
                    InitFailureCase{"ProgramsOwnCode", true, VM_E_NO_REPOSITORY, "Initialization failed: 0x8023011A"}),
    [](const testing::TestParamInfo<InitFailureCase>& row) { return std::string(row.param.name); });

}  // namespace
