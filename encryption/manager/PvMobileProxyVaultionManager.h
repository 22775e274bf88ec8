// CPvMobileProxyVaultionManager: the encryption manager whose work the suite
// agent's encryption service does, through a CPvMobileProxyVaultionEngine.
// Start-up uses one on its stack for the agent check: Initialize (which can
// start the XML-RPC client transport), SetPassword with an empty password,
// GetUserVaultionSettings, Uninitialize.
//
// With the transport flag set, the manager stops in Uninitialize the
// transport that its Initialize started; a transport that was already
// running is left alone. A failed Initialize stops what it started.
#pragma once

#include "encryption/engine/PvMobileProxyVaultionEngine.h"
#include "encryption/manager/PvMobileVaultionManager.h"

// Whether the suite agent is installed.
bool IsVaultionproServicePresent();

class CPvMobileProxyVaultionManager : public CPvMobileVaultionManager {
public:
    explicit CPvMobileProxyVaultionManager(bool ownsTransport);
    ~CPvMobileProxyVaultionManager() override;

    HRESULT Initialize() override;
    // Logs out, closes the connection and stops the transport it started.
    void Uninitialize() override;
    bool IsProxy() const override { return true; }
    // The engine's login.
    HRESULT SetPassword(std::string_view password, DWORD defaultKeyLength) override;
    // E_NOTIMPL.
    HRESULT SetDefaultKeyLength(DWORD keyLength) override;
    HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState, VaultionType& userAccess) override;
    HRESULT DecryptFile(const std::wstring& path) override;
    HRESULT EncryptFile(const std::wstring& path, VaultionType types) override;
    // Ignored: the agent holds the keys.
    HRESULT SetKeys(const CPvVpKeyTransportEntries& entries) override;
    // The types product 1 allows; plain only (1) when the call fails or the
    // agent names no product 1.
    VaultionType GetAvailableVaultionTypes() override;
    void SetHideForced(bool forced) override;
    bool IsHideForced() const override { return false; }
    // 0xFFFFFFFF; the output is left alone.
    HRESULT GetFileAttributesHideForced(const std::string& path, DWORD& attributes) override;
    HRESULT GetPasswordTitle(const std::wstring& path, std::wstring& title, BOOL* sameTitle) override;

    virtual HRESULT GetFolderVaultionState(const std::wstring& path, VaultionType& folderVaultionState,
                                           VaultionType& userState, LONG& folderState);
    // False also when the call fails.
    virtual bool IsDeviceInBlackList(const std::wstring& path);
    virtual HRESULT DecryptFileWithPassword(const std::wstring& path, std::string_view password);
    virtual HRESULT EncryptFileWithPassword(const std::wstring& path, VaultionType types, std::string_view password);
    virtual HRESULT TranslateFolders(const CVmFolderList& folders, VaultionType types);
    virtual HRESULT TranslateFiles(const CVmFileAttributeList& files, VaultionType types);
    virtual HRESULT GetUserVaultionSettings(UserVaultionSettings& settings);

    // The thread-context table, the transaction pool (4 threads) and the
    // client transport; a failing step undoes the earlier ones.
    HRESULT StartXmlRpcClient();
    void StopXmlRpcClient();

    // A query to a filter driver below the file. No such driver exists
    // here: after the path opens, the query fails with
    // HRESULT_FROM_WIN32(ERROR_INVALID_FUNCTION).
    HRESULT QueryFilterDriverFileState(const std::wstring& path, DWORD attributes, DWORD& first, DWORD& second);

    CPvMobileProxyVaultionEngine& GetEngine() { return m_engine; }

private:
    CPvMobileProxyVaultionEngine m_engine;
    bool m_ownsTransport;
    // Whether Initialize started the transport (it was not running).
    bool m_startedTransport = false;
};
