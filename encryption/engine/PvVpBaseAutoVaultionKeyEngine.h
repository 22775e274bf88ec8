// The key half of every local engine: the algorithm table, the engine's own
// CryptoAPI context (the "FEK container" of the log texts) and two lists of
// keys:
// - the engine keys, which open files for the current user and wrap the file
//   key of every file the user encrypts (the mobile keys derived from the
//   password at login); one of them is the default engine key, which new
//   files are encrypted for;
// - the company keys given by SetKeys (key transport entries), for which
//   further access entries are made when a file is encrypted for their kinds.
//
// Every context of the key layer is acquired on the provider of the table's
// default algorithm, ephemeral and without a container. Everything runs on
// the caller's thread; nothing here takes a lock.
#pragma once

#include "ZiVir/rtl/object/GoPtrVector.h"
#include "encryption/base/VaultionType.h"
#include "encryption/base/VmAlgorithmTable.h"
#include "encryption/base/VmCryptHandle.h"
#include "encryption/engine/PvVaultionEngine.h"
#include "encryption/keys/VmKey.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include <memory>
#include <string_view>
#include <vector>

class CPvVpBaseAutoVaultionKeyEngine : public CPvVaultionEngine {
public:
    CPvVpBaseAutoVaultionKeyEngine() = default;
    virtual ~CPvVpBaseAutoVaultionKeyEngine() = default;
    CPvVpBaseAutoVaultionKeyEngine(const CPvVpBaseAutoVaultionKeyEngine&) = delete;
    CPvVpBaseAutoVaultionKeyEngine& operator=(const CPvVpBaseAutoVaultionKeyEngine&) = delete;

    // Fills the algorithm table and acquires the engine's context, checking
    // that it can make a key pair.
    virtual HRESULT Initialize();
    // Forgets the default engine key, deletes all keys, releases the context;
    // the table keeps its entries.
    virtual void Uninitialize();
    // Replaces the company keys by one key per entry whose blob imports, in
    // entry order; a company that gives a common key but no group key has the
    // last common key serve as group key too (one more key of kind 5).
    // Entries that fail are logged and left out; the result is always 0.
    virtual HRESULT SetKeys(const CPvVpKeyTransportEntries& entries);

    // The table also hands out the contexts of keys and decryptions.
    const CVmAlgorithmTable& GetAlgorithmTable() const { return m_algorithmTable; }
    // The engine's context; E_FAIL before Initialize.
    HRESULT GetCspContext(HCRYPTPROV& context) const;

    // Engine keys.
    HRESULT NewKey(std::unique_ptr<CVmKey>& key);
    HRESULT AddEngineKey(std::unique_ptr<CVmKey> key);
    // Create, initialise and add one engine key; `key` (optional) gets it.
    HRESULT CreateEngineKey(VmKeyKind kind, DWORD keyLength, std::string_view password, CVmKey** key = nullptr);
    HRESULT CreateEngineKey(VmKeyKind kind, DWORD keyLength, const BYTE* passwordHash, CVmKey** key = nullptr);
    HRESULT CreateEngineKey(const CPvVpKeyTransportEntry& entry, CVmKey** key = nullptr);
    // One engine key per length from one password, derived side by side (a
    // login then costs about as long as its largest key). All keys are added,
    // in the order of `lengths`, or none: results[i] (optional) tells the
    // result of lengths[i], and the result is the first failure in that order.
    HRESULT CreateEngineKeys(VmKeyKind kind, const std::vector<DWORD>& lengths, std::string_view password,
                             std::vector<HRESULT>* results = nullptr);
    HRESULT CreateRandomEngineKey(VmKeyKind kind, DWORD keyLength, CVmKey** key = nullptr);
    // The key of the card present (see CVmKey::InitializeScard).
    HRESULT CreateScardEngineKey(VmKeyKind kind, CVmKey** key = nullptr);
    // A key derived from the password that is not added to the engine keys.
    HRESULT CreateTemporaryKey(VmKeyKind kind, DWORD keyLength, std::string_view password,
                               std::unique_ptr<CVmKey>& key);

    // Forgets the default engine key and deletes all engine keys.
    void ClearEngineKeys();
    // The engine keys in list order; the engine keeps them.
    std::vector<CVmKey*> GetEngineKeys() const;
    // The first engine key of that length; VM_E_NOT_FOUND (key untouched).
    HRESULT GetEngineKey(DWORD keyLength, CVmKey*& key) const;
    CVmKey* GetDefaultEngineKey() const { return m_defaultEngineKey; }
    void SetDefaultEngineKey(CVmKey* key) { m_defaultEngineKey = key; }
    // Makes the engine key of that length the default; VM_E_NOT_FOUND, the
    // default unchanged, when there is none.
    HRESULT SetDefaultKeyLength(DWORD keyLength);
    // 1024, 2048 and 4096: one mobile key of each is made at login.
    static std::vector<DWORD> GetSupportedRsaKeyLengths();

    // Company keys.
    bool HasKeys() const { return !m_keys.empty(); }
    // The VaultionType bits of the company keys' kinds.
    VaultionType GetAvailableVaultionTypes() const;
    // The company keys a file encrypted for `types` gets entries for, in list
    // order: common (0x02), group (0x10), individual (0x04) and session (0x40)
    // keys when asked for, master keys always, mobile keys never. 0 unless
    // memory runs out.
    HRESULT GetKeysForKinds(VaultionType types, std::vector<CVmKey*>& keys) const;

protected:
    HRESULT InitializeFekContainer();

private:
    // NewKey, `initialize` on it, AddEngineKey; a key that fails is deleted.
    template <typename InitializeKey>
    HRESULT CreateAndAddEngineKey(CVmKey** key, InitializeKey&& initialize);
    // A company key from an entry, appended when it initialises.
    void AddCompanyKey(const CPvVpKeyTransportEntry& entry, const VmKeyKind* forcedType);

    CVmAlgorithmTable m_algorithmTable;
    CVmCryptProvHandle m_fekContainer;
    CGoPtrVector<CVmKey> m_keys{true};
    CGoPtrVector<CVmKey> m_engineKeys{true};
    CVmKey* m_defaultEngineKey = nullptr;
};
