/*
 * Wraps each forwarded call of the proxy engine in WithSession. When no cookie is held,
 * WithSession first logs in with an empty password. When the service answers VM_E_NOT_LOGGED_IN,
 * it logs in once more and repeats the call a single time. Login itself drops any held session
 * first and stores the cookie the service returns. After a failed login the cookie stays zero, so
 * the next call tries to log in again.
 */
#include "encryption/engine/PvMobileProxyVaultionEngine.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"

HRESULT CPvMobileProxyVaultionEngine::Login(std::string_view password, DWORD /*defaultKeyLength*/)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvMobileProxyVaultionEngine::Login()");
    // Ending the old session first leaves the cookie at zero, so a failed login leaves no stale
    // session behind.
    Logout();
    DWORD cookie = 0;
    // On success the service fills cookie, and a zero cookie is what the rest of the engine treats
    // as having no session.
    hr = ConnectionApi().Login(GetLogonId(), password, cookie);
    if (SUCCEEDED(hr)) {
        SetCookie(cookie);
        VmLogMessage("   CPvMobileProxyVaultionEngine::Login() - successfully logged into VaultionPro service");
    } else {
        VmLogError("CPvMobileProxyVaultionEngine::Login() - login to VaultionPro service failed : 0x", VmHex(hr));
    }
    return hr;
}

HRESULT CPvMobileProxyVaultionEngine::WithSession(const std::function<HRESULT()>& operation)
{
    // A zero cookie means no session, so one is opened before the call. A failed login is returned
    // without running the operation at all.
    if (GetCookie() == 0) {
        const HRESULT login = Login("", 0);
        if (FAILED(login)) return login;
    }
    const HRESULT hr = operation();
    // Any other result, success or failure, goes back unchanged.
    if (hr != VM_E_NOT_LOGGED_IN) return hr;
    const HRESULT login = Login("", 0);
    // The retry happens only once, so a second VM_E_NOT_LOGGED_IN is returned as is.
    return FAILED(login) ? login : operation();
}

HRESULT CPvMobileProxyVaultionEngine::Initialize() { return CPvProxyVaultionEngine::Initialize(); }

void CPvMobileProxyVaultionEngine::Uninitialize()
{
    // Logout needs the connection, so it must run before the base closes it.
    Logout();
    CPvProxyVaultionEngine::Uninitialize();
}

HRESULT CPvMobileProxyVaultionEngine::GetFileVaultionState(const std::wstring& path, VaultionType& fileState,
                                                           VaultionType& userState)
{
    // Each override below routes through WithSession the same way: the lambda captures the
    // arguments by reference and calls the base version.
    return WithSession([&] { return CPvProxyVaultionEngine::GetFileVaultionState(path, fileState, userState); });
}

HRESULT CPvMobileProxyVaultionEngine::GetFolderVaultionState(const std::wstring& path,
                                                             VaultionType& folderVaultionState, VaultionType& userState,
                                                             LONG& folderState)
{
    return WithSession([&] {
        return CPvProxyVaultionEngine::GetFolderVaultionState(path, folderVaultionState, userState, folderState);
    });
}

HRESULT CPvMobileProxyVaultionEngine::IsDeviceInBlackList(const std::wstring& path, bool& inBlackList)
{
    return WithSession([&] { return CPvProxyVaultionEngine::IsDeviceInBlackList(path, inBlackList); });
}

HRESULT CPvMobileProxyVaultionEngine::DecryptFile(const std::wstring& path, std::string_view password)
{
    // Password overloads still log in with an empty password; the password given here goes only to
    // the forwarded call.
    return WithSession([&] { return CPvProxyVaultionEngine::DecryptFile(path, password); });
}

HRESULT CPvMobileProxyVaultionEngine::DecryptFile(const std::wstring& path)
{
    return WithSession([&] { return CPvProxyVaultionEngine::DecryptFile(path); });
}

HRESULT CPvMobileProxyVaultionEngine::EncryptFile(const std::wstring& path, VaultionType types,
                                                  std::string_view password)
{
    return WithSession([&] { return CPvProxyVaultionEngine::EncryptFile(path, types, password); });
}

HRESULT CPvMobileProxyVaultionEngine::EncryptFile(const std::wstring& path, VaultionType types)
{
    return WithSession([&] { return CPvProxyVaultionEngine::EncryptFile(path, types); });
}

HRESULT CPvMobileProxyVaultionEngine::TranslateFolders(const CVmFolderList& folders, VaultionType types)
{
    return WithSession([&] { return CPvProxyVaultionEngine::TranslateFolders(folders, types); });
}

HRESULT CPvMobileProxyVaultionEngine::TranslateFiles(const CVmFileAttributeList& files, VaultionType types)
{
    return WithSession([&] { return CPvProxyVaultionEngine::TranslateFiles(files, types); });
}

HRESULT CPvMobileProxyVaultionEngine::GetPasswordTitle(const std::wstring& path, std::wstring& title,
                                                       bool& samePassTitle)
{
    return WithSession([&] { return CPvProxyVaultionEngine::GetPasswordTitle(path, title, samePassTitle); });
}

HRESULT CPvMobileProxyVaultionEngine::GetUserVaultionSettings(UserVaultionSettings& settings)
{
    return WithSession([&] { return CPvProxyVaultionEngine::GetUserVaultionSettings(settings); });
}
