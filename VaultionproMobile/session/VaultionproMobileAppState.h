// What the application object knows during a run: the encryption manager, the
// key repository, the current and allowed encryption types, the language, the
// password policy with the login-delay state, the logged-in user and the
// deployment resources found so far. It sits below the windows and dialogs so
// that they can read it while the application object, which creates them,
// derives from it. The application object hands it, and through it the
// manager, to the windows and dialogs it makes.
#pragma once

#include "VaultionproMobile/session/LoginDelay.h"
#include "encryption/base/VaultionType.h"
#include "encryption/repository/PvVpmRepository.h"
#include "platform/WinTypes.h"

#include <QByteArray>

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class CPvMobileVaultionManager;

class CVaultionproMobileAppState {
public:
    CVaultionproMobileAppState();
    virtual ~CVaultionproMobileAppState();
    CVaultionproMobileAppState(const CVaultionproMobileAppState&) = delete;
    CVaultionproMobileAppState& operator=(const CVaultionproMobileAppState&) = delete;

    CPvMobileVaultionManager* GetVaultionManager() const { return m_manager.get(); }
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

    // Makes sure a main encryption type joins the mobile key where key sets
    // could add one, asking the user as the login does; `force` asks even
    // when the user said not to. VM_S_KEYSET_OPENED when a key set was opened
    // meanwhile, VM_E_CANCELLED when the user cancelled.
    virtual HRESULT EnsureMainEncryptionType(bool force) = 0;

    // The login with a password: the mobile keys derived from its Windows-1252
    // bytes, then the key sets they open. VM_E_INVALID_ARG when they open
    // none. Slow: the key derivation runs here.
    virtual HRESULT PasswordLogin(std::string_view password) = 0;

    // The data of a deployment resource of type "VPM"; null when the program
    // carries none of that number. The data lives as long as the state.
    const BYTE* GetBinaryResourceData(UINT id, DWORD* size = nullptr);

    // Test seam: the password policy that nothing in the program sets.
    void SetPasswordPolicyForTest(DWORD ruleMask, int minLength);
    // Test seam: deployment data in place of what the program carries.
    void SetResourceDataForTest(UINT id, QByteArray bytes);

protected:
    // In the order the design gives.
    std::unique_ptr<CPvMobileVaultionManager> m_manager;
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

private:
    // Deployment resources found so far, kept for the life of the process.
    std::vector<std::pair<UINT, QByteArray>> m_resources;
};
