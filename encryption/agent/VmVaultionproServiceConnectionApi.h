// The agent service's methods over a connection that opens on first use:
// each call builds a service stub on the current cookie, and when the
// transport failed (VM_E_AGENT_CALL) it reconnects and repeats the call
// once. It logs nothing; the engine logs the results. Used by one thread at
// a time.
#pragma once

#include "encryption/agent/VmVaultionproServiceApi.h"
#include "encryption/agent/VmVaultionproServiceConnection.h"

class CVmVaultionproServiceConnectionApi {
public:
    CVmVaultionproServiceConnectionApi() = default;
    virtual ~CVmVaultionproServiceConnectionApi() = default;
    CVmVaultionproServiceConnectionApi(const CVmVaultionproServiceConnectionApi&) = delete;
    CVmVaultionproServiceConnectionApi& operator=(const CVmVaultionproServiceConnectionApi&) = delete;

    // 0: the first call opens the connection.
    HRESULT Initialize() { return S_OK; }
    void Uninitialize() { m_connection.Disconnect(); }

    CVmVaultionproServiceConnection& GetConnection() { return m_connection; }
    // 0 when a cookie is held, else Connect's result.
    HRESULT EnsureConnected();
    HRESULT Reconnect() { return m_connection.Connect(); }

    HRESULT Login(const LUID& logonId, std::string_view password, DWORD& cookie);
    HRESULT Logout(DWORD cookie);
    HRESULT GetFileVaultionState(DWORD cookie, const std::wstring& path, VaultionType& fileState,
                                 VaultionType& userState);
    HRESULT GetFolderVaultionState(DWORD cookie, const std::wstring& path, VaultionType& folderVaultionState,
                                   VaultionType& userState, LONG& folderState);
    HRESULT DecryptFile(DWORD cookie, const std::wstring& path, std::optional<std::string_view> password);
    HRESULT EncryptFile(DWORD cookie, const std::wstring& path, VaultionType types,
                        std::optional<std::string_view> password);
    HRESULT GetUserVaultionSettings(DWORD cookie, UserVaultionSettings& settings);
    HRESULT IsDeviceInBlackList(DWORD cookie, const std::wstring& path, bool& inBlackList);
    HRESULT TranslateFolders(DWORD cookie, const CVmFolderList& folders, VaultionType types);
    HRESULT TranslateFiles(DWORD cookie, const CVmFileAttributeList& files, VaultionType types);
    HRESULT GetPasswordTitle(DWORD cookie, const std::wstring& path, std::wstring& title, bool& samePassTitle);

private:
    using ServiceCall = std::function<HRESULT(CVmVaultionproServiceApi& api)>;
    HRESULT CallWithReconnect(const ServiceCall& call);

    CVmVaultionproServiceConnection m_connection;
};
