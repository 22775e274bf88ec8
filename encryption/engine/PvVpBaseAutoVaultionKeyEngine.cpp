/*
 * Manages the engine's keys: Initialize fills the algorithm table and then acquires the engine's
 * context from it, and the create methods build each key against that table before it is added to
 * the engine keys or the company keys. Keys go into a list only after they have initialised, and a
 * key that fails is deleted rather than kept. The default engine key points into the engine keys,
 * so every method that deletes them clears it first.
 */
#include "encryption/engine/PvVpBaseAutoVaultionKeyEngine.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "platform/WinError.h"

#include <array>
#include <new>

namespace {

// Prefix of the error lines written outside a log scope.
constexpr const char* kBaseEngineClass = "CPvVpBaseAutoVaultionKeyEngine::";
constexpr std::array<DWORD, 3> kSupportedRsaKeyLengths = {1024, 2048, 4096};
// CryptGenKey's flags for the trial key pair: 1024 bits, not exportable.
constexpr DWORD kTrialKeyFlags = 0x04000000;

}  // namespace

HRESULT CPvVpBaseAutoVaultionKeyEngine::Initialize()
{
    // Starts as a failure so that anything logging `hr` before the work is done sees no success.
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvVpBaseAutoVaultionKeyEngine::Initialize()");
    // The table must be filled first, because the FEK container is created from it.
    hr = m_algorithmTable.Initialize();
    if (SUCCEEDED(hr)) hr = InitializeFekContainer();
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::InitializeFekContainer()
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvVpBaseAutoVaultionKeyEngine::InitializeFekContainer()");
    // On failure the container is left unset, so GetCspContext answers E_FAIL afterwards.
    hr = m_algorithmTable.CreateTemporaryCspContainer(m_fekContainer);
    if (FAILED(hr)) {
        VmLogError(kBaseEngineClass, "InitializeFekContainer() - failed to initialize FEK container : 0x", VmHex(hr));
    } else {
        // Only proves that the provider can make key pairs; nothing keeps it.
        CVmCryptKeyHandle trial;
        // The trial key is destroyed when `trial` leaves scope; only a failed generation changes
        // the result, to the last CryptoAPI error.
        if (!CryptGenKey(m_fekContainer.Get(), m_algorithmTable.GetExchangeKeyAlgorithm(), kTrialKeyFlags,
                         trial.Out())) {
            hr = VmLastCryptError();
            VmLogError(kBaseEngineClass, "InitializeFekContainer() - failed to initialize temporary key pair : 0x",
                       VmHex(hr));
        }
    }
    return hr;
}

void CPvVpBaseAutoVaultionKeyEngine::Uninitialize()
{
    CVmLogScope scope("CPvVpBaseAutoVaultionKeyEngine::Uninitialize()");
    // The default key points into the engine keys, so it is cleared before they are deleted.
    m_defaultEngineKey = nullptr;
    m_engineKeys.Clear(true);
    m_keys.Clear(true);
    m_fekContainer.Reset();
    m_algorithmTable.Uninitialize();
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::GetCspContext(HCRYPTPROV& context) const
{
    // `context` is left untouched when there is no container.
    if (!m_fekContainer.IsSet()) return E_FAIL;
    context = m_fekContainer.Get();
    return S_OK;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::NewKey(std::unique_ptr<CVmKey>& key)
{
    try {
        // Each key is built against this engine's algorithm table. On failure `key` keeps whatever
        // it held.
        key = std::make_unique<CVmKey>(m_algorithmTable);
    } catch (const std::bad_alloc&) {
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    return S_OK;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::AddEngineKey(std::unique_ptr<CVmKey> key)
{
    try {
        // The pointer is added before ownership is released. If Add throws, the unique_ptr still
        // owns the key and deletes it, so nothing leaks and the list is unchanged.
        m_engineKeys.Add(key.get());
    } catch (const std::bad_alloc&) {
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    key.release();
    return S_OK;
}

template <typename InitializeKey>
HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateAndAddEngineKey(CVmKey** key, InitializeKey&& initialize)
{
    std::unique_ptr<CVmKey> created;
    HRESULT hr = NewKey(created);
    if (SUCCEEDED(hr)) hr = initialize(*created);
    if (FAILED(hr)) return hr;
    // Taken before the move, since `created` is empty afterwards. `*key` is set only when the add
    // succeeds, so a caller never holds a pointer to a deleted key.
    CVmKey* added = created.get();
    hr = AddEngineKey(std::move(created));
    if (SUCCEEDED(hr) && key != nullptr) *key = added;
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey(VmKeyKind kind, DWORD keyLength, std::string_view password,
                                                        CVmKey** key)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(kVmLogOpenLines, hr, "CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - password",
                      ", key type=", kind, ", key length=", keyLength);
    // On any failure the new key is deleted and `*key` keeps its old value.
    hr = CreateAndAddEngineKey(key, [&](CVmKey& created) { return created.Initialize(kind, password, keyLength); });
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey(VmKeyKind kind, DWORD keyLength, const BYTE* passwordHash,
                                                        CVmKey** key)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(kVmLogOpenExit, hr, "CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - password hash",
                      ", key type=", kind, ", key length=", keyLength);
    hr = CreateAndAddEngineKey(key, [&](CVmKey& created) { return created.Initialize(kind, passwordHash, keyLength); });
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey(const CPvVpKeyTransportEntry& entry, CVmKey** key)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(kVmLogOpenExit, hr, "CPvVpBaseAutoVaultionKeyEngine::CreateEngineKey() - VP key", "=",
                      entry.GetLogText());
    hr = CreateAndAddEngineKey(key, [&](CVmKey& created) { return created.Initialize(entry); });
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateEngineKeys(VmKeyKind kind, const std::vector<DWORD>& lengths,
                                                         std::string_view password, std::vector<HRESULT>* results)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvVpBaseAutoVaultionKeyEngine::CreateEngineKeys() - password", ", key type=", kind,
                      ", key lengths=", VmList(lengths));
    try {
        CGoPtrVector<CVmKey> created(true);
        std::vector<HRESULT> keyResults;
        // If NewKey fails partway, the loop stops with `hr` failed and fewer keys than lengths, so
        // no key is initialised and `results` gets an empty vector.
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            std::unique_ptr<CVmKey> key;
            if (hr = NewKey(key); FAILED(hr)) break;
            created.Add(key.get());
            key.release();
        }
        if (created.size() == lengths.size()) {
            // Initialises all keys in one call and fills keyResults with one result per length.
            hr = CVmKey::Initialize(kind, password, created, lengths, keyResults);
        }
        // Copied whatever the outcome, so a caller can see which length failed.
        if (results != nullptr) *results = keyResults;
        if (SUCCEEDED(hr)) {
            // Reserves first so the insert that follows needs no new allocation; if the reserve
            // throws, `created` still owns the keys and they are deleted with it.
            m_engineKeys.reserve(m_engineKeys.size() + created.size());
            m_engineKeys.insert(m_engineKeys.end(), created.begin(), created.end());
            // Without this clear, `created` would delete the keys that were just handed over when
            // it leaves scope.
            created.clear();  // the engine keys own them now
        }
    } catch (const std::bad_alloc&) {
        hr = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateRandomEngineKey(VmKeyKind kind, DWORD keyLength, CVmKey** key)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(kVmLogOpenLines, hr, "CPvVpBaseAutoVaultionKeyEngine::CreateRandomEngineKey()",
                      " - key type=", kind, ", key length=", keyLength);
    hr = CreateAndAddEngineKey(key, [&](CVmKey& created) { return created.InitializeRandom(kind, keyLength); });
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateScardEngineKey(VmKeyKind kind, CVmKey** key)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvVpBaseAutoVaultionKeyEngine::CreateScardEngineKey()", " - type=", kind);
    hr = CreateAndAddEngineKey(key, [&](CVmKey& created) { return created.InitializeScard(kind); });
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::CreateTemporaryKey(VmKeyKind kind, DWORD keyLength, std::string_view password,
                                                           std::unique_ptr<CVmKey>& key)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(kVmLogOpenLines, hr, "CPvVpBaseAutoVaultionKeyEngine::CreateTemporaryKey()",
                      " - password, key type=", kind, ", key length=", keyLength);
    // Reset first, so on failure the caller holds no key rather than an older one.
    key.reset();
    std::unique_ptr<CVmKey> created;
    hr = NewKey(created);
    if (SUCCEEDED(hr)) hr = created->Initialize(kind, password, keyLength);
    // Only a key that initialised is handed out; otherwise `created` deletes it.
    if (SUCCEEDED(hr)) key = std::move(created);
    return hr;
}

void CPvVpBaseAutoVaultionKeyEngine::ClearEngineKeys()
{
    // Cleared before the list, since it points into it.
    m_defaultEngineKey = nullptr;
    m_engineKeys.Clear(true);
}

std::vector<CVmKey*> CPvVpBaseAutoVaultionKeyEngine::GetEngineKeys() const
{
    // The pointers stay owned by the engine and become invalid after ClearEngineKeys or
    // Uninitialize.
    return std::vector<CVmKey*>(m_engineKeys.begin(), m_engineKeys.end());
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::GetEngineKey(DWORD keyLength, CVmKey*& key) const
{
    HRESULT hr = VM_E_NOT_FOUND;
    CVmLogScope scope(hr, "CPvVpBaseAutoVaultionKeyEngine::GetEngineKey()", " - key length=", keyLength);
    // Linear search in list order; with two keys of one length, the earlier one wins.
    for (CVmKey* candidate : m_engineKeys) {
        if (candidate->GetLength() == keyLength) {
            key = candidate;
            hr = S_OK;
            break;
        }
    }
    return hr;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::SetDefaultKeyLength(DWORD keyLength)
{
    CVmKey* key = nullptr;
    // Compared with S_OK, so only a real match changes the default.
    if (GetEngineKey(keyLength, key) != S_OK) return VM_E_NOT_FOUND;
    m_defaultEngineKey = key;
    return S_OK;
}

std::vector<DWORD> CPvVpBaseAutoVaultionKeyEngine::GetSupportedRsaKeyLengths()
{
    // In the ascending order of kSupportedRsaKeyLengths.
    return std::vector<DWORD>(kSupportedRsaKeyLengths.begin(), kSupportedRsaKeyLengths.end());
}

void CPvVpBaseAutoVaultionKeyEngine::AddCompanyKey(const CPvVpKeyTransportEntry& entry, const VmKeyKind* forcedType)
{
    std::unique_ptr<CVmKey> key;
    HRESULT hr = NewKey(key);
    // With a forced type the entry's blob is imported as that kind instead of the entry's own.
    if (SUCCEEDED(hr)) hr = forcedType ? key->Initialize(entry, *forcedType) : key->Initialize(entry);
    if (SUCCEEDED(hr)) {
        try {
            m_keys.Add(key.get());
            key.release();
        } catch (const std::bad_alloc&) {
            hr = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    // The text says SetKeys because this is called only from there; a failed entry is logged and
    // dropped, and nothing is returned.
    if (FAILED(hr)) {
        if (forcedType) {
            VmLogError(kBaseEngineClass, "SetKeys() - ", entry.GetLogText(), ", forced type=", *forcedType,
                       " - failed to create key : 0x", VmHex(hr));
        } else {
            VmLogError(kBaseEngineClass, "SetKeys() - ", entry.GetLogText(), " - failed to create key : 0x", VmHex(hr));
        }
    }
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::SetKeys(const CPvVpKeyTransportEntries& entries)
{
    // Fixed at success: failures of single entries never reach the caller.
    const HRESULT hr = S_OK;
    CVmLogScope scope(hr, "CPvVpBaseAutoVaultionKeyEngine::SetKeys()", " - entry count=", entries.size());
    // The old company keys are deleted even when none of the new entries imports.
    m_keys.Clear(true);
    const CPvVpKeyTransportEntry* lastCommon = nullptr;
    bool groupSeen = false;
    for (const CPvVpKeyTransportEntry* entry : entries) {
        // Null entries are skipped and count as neither common nor group.
        if (entry == nullptr) continue;
        if (entry->GetType() == VM_KEY_KIND_COMMON) {
            lastCommon = entry;
        } else if (entry->GetType() == VM_KEY_KIND_GROUP) {
            groupSeen = true;
        }
        // Every entry is tried, including the common ones. For example, with entries common A,
        // common B and individual C and no group entry, the list becomes A, B, C and then B again
        // as a group key.
        AddCompanyKey(*entry, nullptr);
    }
    // A company that gives only a common key has it serve as group key too.
    if (!groupSeen && lastCommon != nullptr) {
        const VmKeyKind group = VM_KEY_KIND_GROUP;
        AddCompanyKey(*lastCommon, &group);
    }
    return hr;
}

VaultionType CPvVpBaseAutoVaultionKeyEngine::GetAvailableVaultionTypes() const
{
    VaultionType types = 0;
    // With no company keys the result is 0.
    for (const CVmKey* key : m_keys) types |= key->GetVaultionType();
    return types;
}

HRESULT CPvVpBaseAutoVaultionKeyEngine::GetKeysForKinds(VaultionType types, std::vector<CVmKey*>& keys) const
{
    keys.clear();
    try {
        // Reserved up front so the push_back calls below cannot throw.
        keys.reserve(m_keys.size());
    } catch (const std::bad_alloc&) {
        return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    for (CVmKey* key : m_keys) {
        bool wanted = false;
        switch (key->GetKind()) {
        case VM_KEY_KIND_COMMON: wanted = (types & VAULTION_TYPE_COMMON) != 0; break;
        case VM_KEY_KIND_GROUP: wanted = (types & VAULTION_TYPE_GROUP) != 0; break;
        case VM_KEY_KIND_INDIVIDUAL: wanted = (types & VAULTION_TYPE_INDIVIDUAL) != 0; break;
        case VM_KEY_KIND_SESSION: wanted = (types & VAULTION_TYPE_SESSION) != 0; break;
        case VM_KEY_KIND_MASTER: wanted = true; break;  // master keys always get an entry
        // A kind not listed here never gets an entry.
        default: break;                                 // the mobile key is the engine key itself
        }
        if (wanted) keys.push_back(key);
    }
    return S_OK;
}
