// The application object: the one object of the user interface that lives
// for the whole run. Its InitInstance drives start-up in a fixed order (crash
// handlers, log settings and the optional logger, the Qt application with its
// style, the language, the start screen, the login-delay state, the
// encryption manager, the password prompt and the login, then the document,
// frame and view); ExitInstance tears down what start-up built. Between the
// two it is where the rest of the program finds the encryption manager, the
// key repository, the current and allowed encryption types and the
// login-delay state, which it keeps in its state part below the windows
// (VaultionproMobileAppState.h). Everything here runs on the user-interface
// thread, except the key derivation of a login (see PasswordLogin).
#pragma once

#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "encryption/base/VaultionType.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>

class CPvMobileVaultionManager;
class CVaultionproMobileDoc;
class CVmTerminationSignals;
class QTimer;

class CVaultionproMobileApp : public CPvVpMobileAppBase, public CVaultionproMobileAppState {
public:
    // Makes the encryption manager; null when it cannot be made.
    using ManagerFactory = std::function<CPvMobileVaultionManager*()>;

    CVaultionproMobileApp();
    ~CVaultionproMobileApp() override;

    // The application object of the process.
    static CVaultionproMobileApp* Get();

    bool InitInstance() override;
    int ExitInstance() override;
    bool OnCmdMsg(UINT id) override;

    HRESULT InitializeVaultionManager();
    void UninitializeVaultionManager();

    // Login (the mobile keys from the password, then the key sets they open).
    HRESULT PasswordLogin(std::string_view password) override;
    HRESULT Login();
    HRESULT LoginByPassword(CPvVpmRepository& repository, const std::wstring& userName, std::string_view password);
    HRESULT EnsureMainEncryptionType(bool force) override;
    void UpdateAllowedVaultionTypes(VaultionType types);
    void CorrectCurrentVaultionType();

    // The key repository from deployment resource 137.
    HRESULT LoadRepository();

    // Test seam: the manager start-up creates.
    void SetManagerFactory(ManagerFactory factory);

private:
    // Steps of InitInstance; each false ends start-up.
    bool StartLogSession();
    bool InitFramework();
    bool RunStartScreen();
    bool StartManager();
    bool RunLogin();
    // The Qt application with the program's style and a string table; made
    // at the first step that shows something.
    void PrepareUserInterface();
    bool CreateMainWindow();
    // The login of step 10 for the local manager; false ends start-up.
    bool PromptAndLogin();
    // "Add main encryption type": the key-set dialog until a key set opens or
    // the user cancels.
    HRESULT UnlockKeySet();
    // A signal asked the program to stop: it closes as from the close box,
    // without questions (VaultionproMobileAppSignals.cpp).
    void WatchTerminationSignals();
    void OnTerminationSignal(int signalNumber);
    void CloseForTermination();
    // The display went away: the same close without the windows, from
    // inside Qt's exit() on the user-interface thread.
    void WatchDisplayLoss();
    void CloseWithoutDisplay();
    // The document once the main window is made; null before.
    CVaultionproMobileDoc* MainDocument();

    ManagerFactory m_managerFactory;
    // The command line as step 3 read it, for step 11.
    std::unique_ptr<CCmdLineInfo> m_cmdInfo;
    std::unique_ptr<CVmTerminationSignals> m_terminationSignals;
    // Retries the close until it is done: a running file job or an open
    // dialog holds it off for a while.
    std::unique_ptr<QTimer> m_terminationTimer;
    bool m_terminationRequested = false;
    int m_terminationSignal = 0;
    bool m_mainWindowShown = false;
};
