// CPvMobileAutoVaultionManager: the local manager. It does all file work of
// the running application through its own mobile engine and keeps copies of
// the repository's key sets, whose password titles name the passwords of
// encrypted files. Called from the user-interface thread only; no locks.
#pragma once

#include "ZiVir/rtl/object/GoPtrVector.h"
#include "encryption/engine/PvMobileAutoVaultionEngine.h"
#include "encryption/manager/PvMobileVaultionManager.h"

class CPvVpmKeyBlock;
class CPvVpmRepositoryKeySet;

class CPvMobileAutoVaultionManager : public CPvMobileVaultionManager {
public:
    CPvMobileAutoVaultionManager();
    ~CPvMobileAutoVaultionManager() override;

    HRESULT Initialize() override;
    // Harmless before Initialize, after a failed one and when called twice.
    void Uninitialize() override;
    bool IsProxy() const override { return false; }
    HRESULT SetPassword(std::string_view password, DWORD defaultKeyLength) override;
    HRESULT SetDefaultKeyLength(DWORD keyLength) override;
    HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState, VaultionType& userAccess) override;
    HRESULT DecryptFile(const std::wstring& path) override;
    HRESULT EncryptFile(const std::wstring& path, VaultionType types) override;
    HRESULT SetKeys(const CPvVpKeyTransportEntries& entries) override;
    VaultionType GetAvailableVaultionTypes() override;
    void SetHideForced(bool forced) override;
    bool IsHideForced() const override;
    HRESULT GetFileAttributesHideForced(const std::string& path, DWORD& attributes) override;
    HRESULT GetPasswordTitle(const std::wstring& path, std::wstring& title, BOOL* sameTitle) override;
    bool IsSmartCardAvailable() const override;
    std::unique_ptr<CVmFileStateQuery> CreateStateQuery() const override;

    // True when SetKeys loaded at least one key.
    bool HasKeys() const;
    HRESULT DecryptKeyBlock(const CPvVpmKeyBlock& block, CPvVpKeyTransportEntries& entries, DWORD& keyLength);
    HRESULT DecryptKeyBlockWithPassword(std::string_view password, const CPvVpmKeyBlock& block,
                                        CPvVpKeyTransportEntries& entries, DWORD& keyLength);
    // Replaces the key-set copies by copies of the key sets' names, allowed
    // types, key blocks and password titles.
    void SetRepositoryKeySets(const CGoPtrVector<CPvVpmRepositoryKeySet>& keySets);

private:
    CPvMobileAutoVaultionEngine m_engine;
    CGoPtrVector<CPvVpmRepositoryKeySet> m_keySets{true};
};
