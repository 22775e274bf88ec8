/*
 * Wraps every service method in CallWithReconnect, which makes sure a context is open, runs the
 * method on a stub bound to the current cookie, and on VM_E_AGENT_CALL reconnects and runs it once
 * more on a new stub. The public methods only capture their arguments by reference into a
 * ServiceCall, so the same outs are handed to both attempts.
 */
#include "encryption/agent/VmVaultionproServiceConnectionApi.h"

#include "encryption/base/VmHResult.h"

HRESULT CVmVaultionproServiceConnectionApi::EnsureConnected()
{
    // The held cookie is not tested; a stale one shows up as VM_E_AGENT_CALL inside the call.
    return m_connection.IsConnected() ? S_OK : m_connection.Connect();
}

HRESULT CVmVaultionproServiceConnectionApi::CallWithReconnect(const ServiceCall& call)
{
    const HRESULT connected = EnsureConnected();
    // A failing first connect returns Connect's own code, e.g. VM_E_AGENT_NOT_INSTALLED, with no
    // retry.
    if (FAILED(connected)) return connected;
    HRESULT hr = S_OK;
    {
        CVmVaultionproServiceApi api(m_connection.GetCookie());
        hr = call(api);
    }
    // Only transport failures are retried; an agent error or a missing member comes back as it is.
    if (hr != VM_E_AGENT_CALL) return hr;
    // Any reconnect failure, a vanished agent included, is reported as VM_E_AGENT_CALL.
    if (FAILED(Reconnect())) return VM_E_AGENT_CALL;
    CVmVaultionproServiceApi api(m_connection.GetCookie());
    // The second result is returned even if it is VM_E_AGENT_CALL again, so at most two attempts
    // are made, each building and sending the request anew.
    return call(api);
}

HRESULT CVmVaultionproServiceConnectionApi::Login(const LUID& logonId, std::string_view password, DWORD& cookie)
{
    // The password view is read in both attempts, so it must stay valid for the whole call.
    return CallWithReconnect([&](CVmVaultionproServiceApi& api) { return api.Login(logonId, password, cookie); });
}

HRESULT CVmVaultionproServiceConnectionApi::Logout(DWORD cookie)
{
    return CallWithReconnect([&](CVmVaultionproServiceApi& api) { return api.Logout(cookie); });
}

HRESULT CVmVaultionproServiceConnectionApi::GetFileVaultionState(DWORD cookie, const std::wstring& path,
                                                                 VaultionType& fileState, VaultionType& userState)
{
    return CallWithReconnect(
        [&](CVmVaultionproServiceApi& api) { return api.GetFileVaultionState(cookie, path, fileState, userState); });
}

HRESULT CVmVaultionproServiceConnectionApi::GetFolderVaultionState(DWORD cookie, const std::wstring& path,
                                                                   VaultionType& folderVaultionState,
                                                                   VaultionType& userState, LONG& folderState)
{
    return CallWithReconnect([&](CVmVaultionproServiceApi& api) {
        return api.GetFolderVaultionState(cookie, path, folderVaultionState, userState, folderState);
    });
}

HRESULT CVmVaultionproServiceConnectionApi::DecryptFile(DWORD cookie, const std::wstring& path,
                                                        std::optional<std::string_view> password)
{
    // The optional is captured by reference, so both attempts carry "AccPass" or both omit it.
    return CallWithReconnect([&](CVmVaultionproServiceApi& api) { return api.DecryptFile(cookie, path, password); });
}

HRESULT CVmVaultionproServiceConnectionApi::EncryptFile(DWORD cookie, const std::wstring& path, VaultionType types,
                                                        std::optional<std::string_view> password)
{
    return CallWithReconnect(
        [&](CVmVaultionproServiceApi& api) { return api.EncryptFile(cookie, path, types, password); });
}

HRESULT CVmVaultionproServiceConnectionApi::GetUserVaultionSettings(DWORD cookie, UserVaultionSettings& settings)
{
    return CallWithReconnect(
        [&](CVmVaultionproServiceApi& api) { return api.GetUserVaultionSettings(cookie, settings); });
}

HRESULT CVmVaultionproServiceConnectionApi::IsDeviceInBlackList(DWORD cookie, const std::wstring& path,
                                                                bool& inBlackList)
{
    return CallWithReconnect(
        [&](CVmVaultionproServiceApi& api) { return api.IsDeviceInBlackList(cookie, path, inBlackList); });
}

HRESULT CVmVaultionproServiceConnectionApi::TranslateFolders(DWORD cookie, const CVmFolderList& folders,
                                                             VaultionType types)
{
    return CallWithReconnect(
        [&](CVmVaultionproServiceApi& api) { return api.TranslateFolders(cookie, folders, types); });
}

HRESULT CVmVaultionproServiceConnectionApi::TranslateFiles(DWORD cookie, const CVmFileAttributeList& files,
                                                           VaultionType types)
{
    return CallWithReconnect([&](CVmVaultionproServiceApi& api) { return api.TranslateFiles(cookie, files, types); });
}

HRESULT CVmVaultionproServiceConnectionApi::GetPasswordTitle(DWORD cookie, const std::wstring& path,
                                                             std::wstring& title, bool& samePassTitle)
{
    return CallWithReconnect(
        [&](CVmVaultionproServiceApi& api) { return api.GetPasswordTitle(cookie, path, title, samePassTitle); });
}
