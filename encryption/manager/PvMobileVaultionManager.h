// CPvMobileVaultionManager: the one interface through which the application
// reaches encryption. The local manager does the file work itself; the
// agent-backed manager forwards to the suite agent's encryption service and
// adds its own operations after IsSmartCardAvailable. The order of the
// virtual operations below is the interface's slot order; keep it.
//
// Paths are wide text; passwords are narrow text holding the password's
// Windows-1252 bytes, which the keys are derived from.
#pragma once

#include "encryption/base/VaultionType.h"
#include "encryption/engine/VmFileStateQuery.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <string_view>

class CPvMobileVaultionManager {
public:
    CPvMobileVaultionManager() = default;
    virtual ~CPvMobileVaultionManager() = default;
    CPvMobileVaultionManager(const CPvMobileVaultionManager&) = delete;
    CPvMobileVaultionManager& operator=(const CPvMobileVaultionManager&) = delete;

    virtual HRESULT Initialize() = 0;
    virtual void Uninitialize() = 0;
    // True when the work is done by the agent service.
    virtual bool IsProxy() const = 0;
    virtual HRESULT SetPassword(std::string_view password, DWORD defaultKeyLength) = 0;
    virtual HRESULT SetDefaultKeyLength(DWORD keyLength) = 0;
    virtual HRESULT GetFileVaultionState(const std::wstring& path, VaultionType& fileState,
                                         VaultionType& userAccess) = 0;
    virtual HRESULT DecryptFile(const std::wstring& path) = 0;
    virtual HRESULT EncryptFile(const std::wstring& path, VaultionType types) = 0;
    virtual HRESULT SetKeys(const CPvVpKeyTransportEntries& entries) = 0;
    virtual VaultionType GetAvailableVaultionTypes() = 0;
    virtual void SetHideForced(bool forced) = 0;
    virtual bool IsHideForced() const = 0;
    virtual HRESULT GetFileAttributesHideForced(const std::string& path, DWORD& attributes) = 0;
    // `sameTitle` is the agent-backed manager's output (whether the agent
    // reports the same title); the local manager leaves it as it is.
    virtual HRESULT GetPasswordTitle(const std::wstring& path, std::wstring& title, BOOL* sameTitle) = 0;
    virtual bool IsSmartCardAvailable() const { return false; }
    // A state query over the keys and titles of now that other threads may
    // run beside the manager (see CVmFileStateQuery); null where the states
    // are not read here (the agent reads them).
    virtual std::unique_ptr<CVmFileStateQuery> CreateStateQuery() const { return nullptr; }

    bool IsInitialized() const { return m_initialized; }

protected:
    bool m_initialized = false;
};
