/*
 * Carries out start-up as a chain of private steps that InitInstance calls in a fixed order, each
 * able to end the run by returning false, and releases what they built in ExitInstance and the
 * destructor. The encryption manager comes from a replaceable factory. When the agent's service is
 * present, a temporary agent-backed manager first reads the user's settings, and an active add-on
 * refuses the run. Login then takes the agent path, the smart-card path or a password prompt whose
 * key work runs as busy work, and failures reach the user as message boxes.
 */
#include "VaultionproMobile/VaultionproMobileApp.h"

#include "VaultionproMobile/VaultionproMobileView.h"
#include "VaultionproMobile/dialogs/VMStartScreenDlg.h"
#include "VaultionproMobile/dialogs/VmPasswordDlg.h"
#include "VaultionproMobile/dialogs/VmSmartCardPinPrompt.h"
#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/frame/MainFrame.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmSingleDocTemplate.h"
#include "VaultionproMobile/jobs/VmBusyWork.h"
#include "VaultionproMobile/resources/VmLanguage.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/resources/VmWebAddresses.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"
#include "VaultionproMobile/system/AppStartInfo.h"
#include "VaultionproMobile/system/VmCrashHandlers.h"
#include "VaultionproMobile/system/VmDisplayLoss.h"
#include "VaultionproMobile/system/VmTerminationSignals.h"
#include "ZiVir/rtl/log/GoErrorText.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/system/GoSystemInfo.h"
#include "encryption/agent/UserVaultionSettings.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/manager/PvMobileAutoVaultionManager.h"
#include "encryption/manager/PvMobileProxyVaultionManager.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFile>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>
#include <QUrl>

#include <new>
#include <optional>

namespace {

// The start-up default engine-key length, in bits.
constexpr DWORD kDefaultEngineKeyLength = 2048;

// Asks the installed agent for the user's settings through a temporary
// agent-backed manager that owns the transport for the time of the check.
// Every failure is the check's result: the program never runs on without
// the agent's answer.
HRESULT CheckAgentSettings()
{
    // Lives only for this check; if Initialize fails the function returns at once, so the
    // Uninitialize at the end runs only for a manager whose Initialize succeeded.
    CPvMobileProxyVaultionManager proxyVaultionManager(true);
    HRESULT result = proxyVaultionManager.Initialize();
    if (FAILED(result)) {
        VmLogError("CVaultionproMobileApp::InitializeVaultionManager() - proxyVaultionManager.Initialize() : 0x",
                   VmHex(result));
        return result;
    }
    // The settings are read only after this empty password with zero key length is accepted; its
    // failure code becomes the check's result.
    result = proxyVaultionManager.SetPassword("", 0);
    if (FAILED(result)) {
        VmLogError("CVaultionproMobileApp::InitializeVaultionManager() - proxyVaultionManager.SetPassword() : 0x",
                   VmHex(result));
    } else {
        UserVaultionSettings settings;
        result = proxyVaultionManager.GetUserVaultionSettings(settings);
        if (FAILED(result)) {
            VmLogError(
                "CVaultionproMobileApp::InitializeVaultionManager() - proxyVaultionManager.GetUserVaultionSettings() : "
                "0x",
                VmHex(result));
        } else if (settings.GetProductSettings(kProductVp).IsActive()) {
            // Either active add-on gives VM_E_AGENT_ADDON_ACTIVE, which StartManager shows as
            // information rather than an error; the two cases differ only in their log text.
            result = VM_E_AGENT_ADDON_ACTIVE;
            VmLogMessage(
                "   CVaultionproMobileApp::InitializeVaultionManager() - VPM is disabled : VP addon is active and "
                "Agent "
                "is present");
        } else if (settings.GetProductSettings(kProductFe).IsActive()) {
            result = VM_E_AGENT_ADDON_ACTIVE;
            VmLogMessage(
                "   CVaultionproMobileApp::InitializeVaultionManager() - VPM is disabled : FE addon is active and "
                "Agent "
                "is present");
        } else {
            result = S_OK;
            VmLogMessage(
                "   CVaultionproMobileApp::InitializeVaultionManager() - VPM is allowed : VP and FE addon is inactive");
        }
    }
    // Reached after every outcome of a successful Initialize, so the transport is released whether
    // the settings allowed the run, refused it or could not be read.
    proxyVaultionManager.Uninitialize();
    return result;
}

// The factory the constructor installs; nothrow new yields null instead of throwing, and
// InitializeVaultionManager turns that null into an out-of-memory code.
CPvMobileVaultionManager* MakeLocalManager() { return new (std::nothrow) CPvMobileAutoVaultionManager; }

// "Initialization failed: 0x%X", followed by the system's text of a Win32
// code.
QString InitializationFailedText(HRESULT code)
{
    // Example: 0x80070005 shifted right by 16 is 0x8007, and masking with 0x1FFF leaves 7, the
    // Win32 facility, so the system text for 0x0005 is appended straight after the hex code with
    // no separator; codes of other facilities show only the hex part.
    QString text = QString::asprintf("Initialization failed: 0x%X", static_cast<unsigned>(code));
    constexpr DWORD kFacilityWin32 = 7;
    const auto bits = static_cast<DWORD>(code);
    if (code != E_FAIL && ((bits >> 16) & 0x1FFF) == kFacilityWin32) {
        wchar_t buffer[257] = L"";
        // A code without a text leaves the buffer as given, so a mark tells.
        buffer[0] = L'\x1';
        FormatWin32ErrorText(bits & 0xFFFF, 0, buffer, 257);
        if (buffer[0] != L'\x1') text += QString::fromWCharArray(buffer);
    }
    return text;
}

}  // namespace

// A factory set through SetManagerFactory replaces this one only if it is set before InitInstance
// reaches StartManager.
CVaultionproMobileApp::CVaultionproMobileApp() : m_managerFactory(&MakeLocalManager) {}

CVaultionproMobileApp::~CVaultionproMobileApp()
{
    // The card's prompt shows dialogs of this run, and a lost display
    // would close it.
    VmWithdrawSmartCardPinPrompt();
    VmUnwatchDisplayLoss();
    // The manager is gone after ExitInstance; a run that never got there
    // still owns it, and lets it go before the rest of the application.
    m_manager.reset();
}

// A static_cast, so the result is valid only while the base's application object is a
// CVaultionproMobileApp; a null from the base stays null.
CVaultionproMobileApp* CVaultionproMobileApp::Get() { return static_cast<CVaultionproMobileApp*>(CVmWinApp::Get()); }

void CVaultionproMobileApp::SetManagerFactory(ManagerFactory factory) { m_managerFactory = std::move(factory); }

// Crash handlers and the resource loader come before any step that can fail or load a text; the
// login-delay state is loaded before the login that records successes and failures in it; the main
// window is made only after a login that returned true.
bool CVaultionproMobileApp::InitInstance()
{
    VmInstallCrashHandlers();
    VmRegisterResourceLoader();
    CollectStartInfo();
    SetLogSettings();
    StartLogSession();
    WatchTerminationSignals();
    WatchDisplayLoss();
    if (!InitFramework()) return false;
    VmRegisterSmartCardPinPrompt();
    // The English that PrepareUserInterface installs applies only to texts shown before this call.
    SetLanguage(kLangSpanish);
    if (!RunStartScreen()) return false;
    m_loginDelay.Load();
    if (!StartManager()) return false;
    // OnTerminationSignal sets m_terminationRequested, so a signal that came during the login
    // prompt or its key work ends start-up here, before any window exists.
    if (!RunLogin() || m_terminationRequested) return false;
    return CreateMainWindow();
}

// Returns true on every path: a log level of zero leaves logging off, and a failed logging start
// is only reported. A level of 3 is written as LogLevel under an empty profile section before
// StartLogging runs.
bool CVaultionproMobileApp::StartLogSession()
{
    // Qt reads its own options first; the rest is the program's.
    EnsureApplicationObject();
    // Kept as a member because CreateMainWindow passes it to ProcessShellCommand.
    m_cmdInfo = std::make_unique<CCmdLineInfo>();
    VmParseCommandLine(GetArguments(), *m_cmdInfo);
    const int level = m_cmdInfo->GetLogLevel();
    if (level == 0) return true;
    GoProfileWriteInt("", "LogLevel", level);
    const HRESULT hr = StartLogging();
    if (FAILED(hr)) {
        // The program goes on without a log file.
        PrepareUserInterface();
        VmMessageBox(VmFormatString(IDS_LOGGING_START_FAILED, static_cast<unsigned>(hr)), VmMessageIcon::Error);
    }
    return true;
}

// The vmStyled property makes the style, style sheet and icon apply only on the first call, and
// English is installed only while no translation exists, so a later call does not undo the
// language that InitInstance sets.
void CVaultionproMobileApp::PrepareUserInterface()
{
    EnsureApplicationObject();
    if (!QApplication::instance()->property("vmStyled").toBool()) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QFile styleSheet(VmResourcePath(QStringLiteral("STYLE"), QStringLiteral("style.qss")));
        if (styleSheet.open(QIODevice::ReadOnly)) {
            qApp->setStyleSheet(QString::fromUtf8(styleSheet.readAll()));
        }
        QApplication::setWindowIcon(QIcon(QPixmap::fromImage(VmLoadIconImage(IDI_PROGRAM))));
        QApplication::instance()->setProperty("vmStyled", true);
    }
    // Texts shown before the language is set come in English.
    if (!VmHasTranslation()) VmInstallTranslation(kLangEnglish);
}

bool CVaultionproMobileApp::InitFramework()
{
    // The Qt application object cannot fail to be made (Qt ends the process
    // instead), so message 101 is never needed here.
    PrepareUserInterface();
    return true;
}

bool CVaultionproMobileApp::RunStartScreen()
{
    CVMStartScreenDlg startScreen(*this);
    return startScreen.DoModal() == IDOK;
}

// Only a successful manager start continues; the add-on refusal shows as information, every other
// failure as an error with its code.
bool CVaultionproMobileApp::StartManager()
{
    const HRESULT hr = InitializeVaultionManager();
    if (SUCCEEDED(hr)) return true;
    if (hr == VM_E_AGENT_ADDON_ACTIVE) {
        VmMessageBox(VmLoadString(IDS_AGENT_ADDON_ACTIVE), VmMessageIcon::Information);
    } else {
        VmMessageBox(InitializationFailedText(hr), VmMessageIcon::Error);
    }
    return false;
}

HRESULT CVaultionproMobileApp::InitializeVaultionManager()
{
    HRESULT result = VM_E_FAIL;
    CVmLogScope scope(result, "CVaultionproMobileApp::InitializeVaultionManager()");
    // Without the service, the agent check is skipped and the local manager is made straight away.
    result = IsVaultionproServicePresent() ? CheckAgentSettings() : S_OK;
    if (SUCCEEDED(result)) {
        std::unique_ptr<CPvMobileVaultionManager> manager;
        try {
            // An empty factory and a factory that throws std::bad_alloc both end as null and are
            // reported as ERROR_NOT_ENOUGH_MEMORY.
            manager.reset(m_managerFactory ? m_managerFactory() : nullptr);
        } catch (const std::bad_alloc&) {
            manager.reset();
        }
        if (manager == nullptr) {
            result = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        } else {
            // The member owns the manager before Initialize runs, so after a failed Initialize the
            // manager is still there for UninitializeVaultionManager or the destructor to release.
            m_manager = std::move(manager);
            result = m_manager->Initialize();
        }
    }
    return result;
}

void CVaultionproMobileApp::UninitializeVaultionManager()
{
    CVmLogScope scope("CVaultionproMobileApp::UninitializeVaultionManager()");
    // Does nothing without a manager, so ExitInstance and CloseWithoutDisplay can both call it.
    if (m_manager) {
        m_manager->Uninitialize();
        m_manager.reset();
    }
}

bool CVaultionproMobileApp::RunLogin()
{
    // An agent-backed manager logs in with an empty password; VM_E_INVALID_ARG is shown as a wrong
    // password, and any other failure is shown with its code.
    if (m_manager->IsProxy()) {
        const HRESULT hr = m_manager->SetPassword("", 0);
        if (SUCCEEDED(hr)) return true;
        if (hr == VM_E_INVALID_ARG) {
            VmMessageBox(VmLoadString(IDS_INVALID_PASSWORD), VmMessageIcon::Error);
        } else {
            VmMessageBox(VmFormatString(IDS_LOGIN_PROCEDURE_ERROR, static_cast<unsigned>(hr)), VmMessageIcon::Error);
        }
        return false;
    }
    // Set before either local path because PasswordLogin passes this length to SetPassword.
    m_repository.SetDefFek2Len(kDefaultEngineKeyLength);
    if (m_repository.IsScardLogin()) {
        if (m_manager->IsSmartCardAvailable()) {
            Login();
            return true;
        }
        VmLogError("CVaultionproMobileApp::InitInstance() - no smart cards (Trustware csp+ not installed)");
        VmMessageBox(QStringLiteral("No smart cards installed"), VmMessageIcon::Error);
        return false;
    }
    return PromptAndLogin();
}

bool CVaultionproMobileApp::PromptAndLogin()
{
    std::optional<CVmPasswordBytes> password;
    {
        // The inner braces destroy the dialog right after it wipes its copy of the password,
        // before the key work starts.
        CVmPasswordDlg prompt(*this, true, nullptr);
        if (prompt.DoModal() != IDOK) return false;
        // The prompt refuses what code page 1252 cannot hold.
        password = CVmPasswordBytes::FromText(prompt.GetPassword());
        prompt.WipePassword();
    }
    if (!password) return false;
    // PasswordLogin runs as busy work with the password captured by reference; that copy is wiped
    // as soon as the work returns, whatever its outcome.
    HRESULT hr = VmRunBusyWork(nullptr, [&] { return PasswordLogin(password->View()); });
    password->Wipe();
    if (SUCCEEDED(hr)) {
        m_loginDelay.OnSuccess();
        VmLogMessage("   CVaultionproMobileApp::InitInstance() - password is ok");
        return true;
    }
    // A wrong password, whether SetPassword or Login rejected it, still returns true, so start-up
    // goes on to the main window; the login-delay state records the failure.
    if (hr == VM_E_INVALID_ARG) {
        m_loginDelay.OnFailure();
        VmLogError("   CVaultionproMobileApp::InitInstance() - wrong password");
        return true;
    }
    VmLogError("   CVaultionproMobileApp::InitInstance() - SetPassword() : 0x", VmHex(hr));
    VmMessageBox(VmFormatString(IDS_LOGIN_PROCEDURE_ERROR, static_cast<unsigned>(hr)), VmMessageIcon::Error);
    return false;
}

bool CVaultionproMobileApp::CreateMainWindow()
{
    // The template gets factories for the document, frame and view; ProcessShellCommand, given the
    // command line that StartLogSession read, must succeed before there is a main window to show.
    AddDocTemplate(std::make_unique<CVmSingleDocTemplate>(
        IDR_MAINFRAME, [this] { return std::make_unique<CVaultionproMobileDoc>(*this); },
        [this] { return std::make_unique<CMainFrame>(*this); }, [this] { return new CVaultionproMobileView(*this); }));
    if (!ProcessShellCommand(*m_cmdInfo)) return false;
    QWidget* frame = GetMainWnd();
    frame->show();
    // Until this is set, CloseForTermination ends the process by the signal itself instead of
    // closing the window.
    m_mainWindowShown = true;
    frame->raise();
    frame->activateWindow();
    return true;
}

int CVaultionproMobileApp::ExitInstance()
{
    // The termination timer and signal watcher go first so that no close retry runs during
    // teardown; the manager is released while logging is still on.
    m_terminationTimer.reset();
    m_terminationSignals.reset();
    VmUnwatchDisplayLoss();
    UninitializeVaultionManager();
    StopLogging();
    return CPvVpMobileAppBase::ExitInstance();
}

bool CVaultionproMobileApp::OnCmdMsg(UINT id)
{
    if (id == ID_SHOW_MANUAL) {
        QDesktopServices::openUrl(QUrl(QString::fromLatin1(kVmManualUrl)));
        return true;
    }
    return CPvVpMobileAppBase::OnCmdMsg(id);
}

// Each check runs only if the one before succeeded: resource, read, version, then handing the key
// sets to a local manager. An agent-backed manager, or no manager at all, still gives S_OK, with
// the repository read but its key sets not handed on.
HRESULT CVaultionproMobileApp::LoadRepository()
{
    HRESULT result = VM_E_FAIL;
    CVmLogScope scope(result, "CVaultionproMobileApp::LoadRepository()");
    DWORD size = 0;
    const BYTE* data = GetBinaryResourceData(IDR_VPM_REPOSITORY, &size);
    if (data == nullptr) {
        result = VM_E_NO_REPOSITORY;
        VmLogError("CVaultionproMobileApp::LoadRepository() - repository is not found");
    } else if (FAILED(result = m_repository.ReadFromBytes(data, size))) {
        VmLogError("CVaultionproMobileApp::LoadRepository() - repository read failed : 0x", VmHex(result));
    } else if (!CPvVpmRepositoryVersion().IsCompatible(m_repository.GetVersion())) {
        result = VM_E_INCOMPATIBLE;
        VmLogError("CVaultionproMobileApp::LoadRepository() - repository has incompatible version");
    } else if (auto* local = dynamic_cast<CPvMobileAutoVaultionManager*>(m_manager.get())) {
        local->SetRepositoryKeySets(m_repository.GetKeySets());
        result = S_OK;
    } else {
        result = S_OK;
    }
    return result;
}
