// The application object: the one object of the user interface that lives
// for the whole run. Its InitInstance drives start-up in a fixed order (crash
// handlers, log settings and the optional logger, the Qt application with its
// style, the language, the start screen, the login-delay state, the
// encryption manager, the password prompt and the login, then the document,
// frame and view); ExitInstance tears down what start-up built. Between the
// two it is where the rest of the program finds the encryption manager, the
// key repository, the current and allowed encryption types and the
// login-delay state. Everything here runs on the user-interface thread,
// except the key derivation of a login (see PasswordLogin).
#pragma once

#include "VaultionproMobile/LoginDelay.h"
#include "VaultionproMobile/PvVpMobileAppBase.h"
#include "encryption/PvVpmRepository.h"
#include "encryption/VaultionType.h"

#include <QByteArray>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CPvMobileVaultionManager;

class CVaultionproMobileApp : public CPvVpMobileAppBase {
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
    HRESULT PasswordLogin(std::string_view password);
    HRESULT Login();
    HRESULT LoginByPassword(CPvVpmRepository& repository, const std::wstring& userName, std::string_view password);
    HRESULT EnsureMainEncryptionType(bool force);
    void UpdateAllowedVaultionTypes(VaultionType types);
    void CorrectCurrentVaultionType();

    // The deployment resources of type "VPM".
    const BYTE* GetBinaryResourceData(UINT id, DWORD* size = nullptr);
    HRESULT LoadRepository();

    // Accessors.
    CPvMobileVaultionManager* GetVaultionManager() const { return m_manager; }
    CPvVpmRepository& GetRepository() { return m_repository; }
    VaultionType GetCurrentVaultionType() const { return m_currentType; }
    void SetCurrentVaultionType(VaultionType type) { m_currentType = type; }
    VaultionType GetAllowedVaultionTypes() const { return m_allowedTypes; }
    bool IsPasswordTitleShown() const { return m_passwordTitleShown; }
    void SetPasswordTitleShown(bool shown) { m_passwordTitleShown = shown; }
    LANGID GetLanguage() const { return m_language; }
    // Remembers the language, sets the thread's language and shows the
    // string table of that language from now on.
    void SetLanguage(LANGID language);
    LoginDelay& GetLoginDelay() { return m_loginDelay; }
    bool GetAskForMainType() const { return m_askForMainType; }
    void SetAskForMainType(bool ask) { m_askForMainType = ask; }
    DWORD GetPasswordRuleMask() const { return m_passwordRuleMask; }
    int GetMinPasswordLength() const { return m_minPasswordLength; }
    const std::wstring& GetUserName() const { return m_userName; }

    // Test seams: the manager start-up creates, and the password policy that
    // nothing in the program sets.
    void SetManagerFactory(ManagerFactory factory);
    void SetPasswordPolicyForTest(DWORD ruleMask, int minLength);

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

    // In the order the design gives.
    CPvMobileVaultionManager* m_manager = nullptr;
    CPvVpmRepository m_repository;
    bool m_askForMainType = true;
    LANGID m_language = 0;
    VaultionType m_currentType = VAULTION_TYPE_MOBILE;
    VaultionType m_allowedTypes = VAULTION_TYPE_MOBILE;
    bool m_passwordTitleShown = false;
    std::wstring m_userName;
    DWORD m_passwordRuleMask = 0;
    int m_minPasswordLength = 0;
    LoginDelay m_loginDelay{m_passwordRuleMask};

    ManagerFactory m_managerFactory;
    // Deployment resources found so far, kept for the life of the process.
    std::vector<std::pair<UINT, QByteArray>> m_resources;
    // The command line as step 3 read it, for step 11.
    std::unique_ptr<CCmdLineInfo> m_cmdInfo;
};
