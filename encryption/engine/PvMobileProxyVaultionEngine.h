// CPvMobileProxyVaultionEngine: the agent-backed engine that logs in by
// itself. An operation without a session logs in first; when the service
// answers that the session is not logged in (VM_E_NOT_LOGGED_IN) it logs in
// again and repeats the operation once. Every login sends an empty password
// except the one a caller makes through Login.
#pragma once

#include "encryption/engine/PvProxyVaultionEngine.h"

class CPvMobileProxyVaultionEngine : public CPvProxyVaultionEngine {
public:
    HRESULT Initialize() override;
    // Logs out, then closes the connection.
    void Uninitialize() override;
    HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState, VaultionType& userState) override;
    HRESULT GetFolderVaultionState(const std::wstring& path, VaultionType& folderVaultionState, VaultionType& userState,
                                   LONG& folderState) override;
    HRESULT IsDeviceInBlackList(const std::wstring& path, bool& inBlackList) override;
    HRESULT DecryptFile(const std::wstring& path, std::string_view password) override;
    HRESULT DecryptFile(const std::wstring& path) override;
    HRESULT EncryptFile(const std::wstring& path, VaultionType types, std::string_view password) override;
    HRESULT EncryptFile(const std::wstring& path, VaultionType types) override;
    HRESULT TranslateFolders(const CVmFolderList& folders, VaultionType types) override;
    HRESULT TranslateFiles(const CVmFileAttributeList& files, VaultionType types) override;
    HRESULT GetPasswordTitle(const std::wstring& path, std::wstring& title, bool& samePassTitle) override;
    HRESULT GetUserVaultionSettings(UserVaultionSettings& settings) override;

    // Ends a held session, then logs in with the user's logon id and the
    // password. The key length is accepted for the manager's sake only.
    virtual HRESULT Login(std::string_view password, DWORD defaultKeyLength);

private:
    HRESULT WithSession(const std::function<HRESULT()>& operation);
};
