/*
 * Adds mobile-kind engine keys to the file engine. Initialize probes for a smart-card key, and
 * Login derives one key per supported RSA length from the password. The two DecryptKeyBlock
 * overloads try keys one by one against a key block. Both open a temporary CSP container and hand
 * it, with each key, to DecryptKeyBlockWithKey. A key that fails with VM_E_INVALID_ARG lets the
 * next key try, while any other failure ends the search. On every failure the caller's entries are
 * cleared, so no partial result reaches the caller.
 */
#include "encryption/engine/PvMobileAutoVaultionEngine.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/engine/DecryptKeyBlockWithKey.h"
#include "encryption/repository/PvVpmKeyBlock.h"

#include <memory>
#include <vector>

namespace {

constexpr const char* kMobileEngineClass = "CPvMobileAutoVaultionEngine::";

}  // namespace

CPvMobileAutoVaultionEngine::~CPvMobileAutoVaultionEngine() = default;

HRESULT CPvMobileAutoVaultionEngine::Initialize()
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvMobileAutoVaultionEngine::Initialize()");
    // Reset before the base initialisation, so a failed or repeated Initialize never reports a
    // card left over from an earlier run.
    m_smartCardAvailable = false;
    hr = CPvAutoVaultionEngine::Initialize();
    if (SUCCEEDED(hr)) {
        CVmKey* scardKey = nullptr;
        // Either a failing call or a null key means no card, and neither one fails Initialize.
        if (SUCCEEDED(CreateScardEngineKey(VM_KEY_KIND_MOBILE, &scardKey)) && scardKey != nullptr) {
            m_smartCardAvailable = true;
            SetDefaultEngineKey(scardKey);
        }
        // The card probe's result is dropped here: once the base succeeds, Initialize succeeds.
        hr = S_OK;
        VmLogMessage("   ", kMobileEngineClass, "Initialize() - smart card available=", m_smartCardAvailable ? 1 : 0);
    }
    return hr;
}

HRESULT CPvMobileAutoVaultionEngine::Login(std::string_view password, DWORD defaultKeyLength)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvMobileAutoVaultionEngine::Login()", " - default key length=", defaultKeyLength);
    // Old keys, a smart-card key among them, go first, so only the password's keys remain
    // afterwards.
    ClearEngineKeys();

    // The three key pairs are derived side by side: a login costs about as
    // long as its 4096-bit key alone.
    const std::vector<DWORD> lengths = GetSupportedRsaKeyLengths();
    std::vector<HRESULT> results;
    hr = CreateEngineKeys(VM_KEY_KIND_MOBILE, lengths, password, &results);
    for (std::size_t i = 0; i < lengths.size(); ++i) {
        // When CreateEngineKeys reports fewer results than lengths, the overall hr is used for the
        // rest. For example, an empty results vector with a failing hr logs hr for the first
        // length and stops the loop.
        const HRESULT keyResult = i < results.size() ? results[i] : hr;
        if (FAILED(keyResult)) {
            VmLogError(kMobileEngineClass, "Login() - key length=", lengths[i], " - failed to create engine key : 0x",
                       VmHex(keyResult));
            // The loop only logs, so stopping here reports just the first failing key.
            break;
        }
        if (lengths[i] == defaultKeyLength) {
            VmLogMessage("   ", kMobileEngineClass, "Login() - key length=", lengths[i],
                         " - default engine key successfully created");
        } else {
            VmLogMessage("   ", kMobileEngineClass, "Login() - key length=", lengths[i],
                         " - engine key successfully created");
        }
    }

    if (SUCCEEDED(hr)) {
        // A length that is none of the three leaves the engine without a
        // default key: files can then be opened but not encrypted.
        SetDefaultKeyLength(defaultKeyLength);
    } else {
        // No partial key set is kept when any derivation failed.
        ClearEngineKeys();
    }
    return hr;
}

HRESULT CPvMobileAutoVaultionEngine::DecryptKeyBlock(const CPvVpmKeyBlock& block, CPvVpKeyTransportEntries& entries,
                                                     DWORD& keyLength)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvMobileAutoVaultionEngine::DecryptKeyBlock() - engine key");
    entries.Clear(true);
    CVmCryptProvHandle context;
    hr = GetAlgorithmTable().CreateTemporaryCspContainer(context);
    if (FAILED(hr)) {
        VmLogError(kMobileEngineClass, "DecryptKeyBlock() - engine key - failed to create temporary CSP container : 0x",
                   VmHex(hr));
        return hr;
    }

    // Stays the result when the engine has no keys or none of them yields a CSP key.
    hr = VM_E_NOT_FOUND;
    for (const CVmKey* key : GetEngineKeys()) {
        HCRYPTKEY cryptKey = nullptr;
        if (const HRESULT keyResult = key->GetCryptKey(cryptKey); FAILED(keyResult)) {
            VmLogError(kMobileEngineClass, "DecryptKeyBlock() - engine key - failed to get CSP key : 0x",
                       VmHex(keyResult));
            // A key without a CSP key is skipped, and hr keeps the previous key's result.
            continue;
        }
        hr = DecryptKeyBlockWithKey(context.Get(), cryptKey, block, entries);
        if (SUCCEEDED(hr)) {
            keyLength = key->GetLength();
            VmLogMessage("   ", kMobileEngineClass, "DecryptKeyBlock() - engine key, key length=", keyLength,
                         " - key block is successfully decrypted");
            break;
        }
        // Only a key that opens no Dek lets the next key try.
        if (hr != VM_E_INVALID_ARG) break;
    }
    // A failed attempt may have filled entries partly, so clearing them keeps entries empty on
    // every failure.
    if (FAILED(hr)) entries.Clear(true);
    return hr;
}

HRESULT CPvMobileAutoVaultionEngine::DecryptKeyBlock(std::string_view password, const CPvVpmKeyBlock& block,
                                                     CPvVpKeyTransportEntries& entries, DWORD& keyLength)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CPvMobileAutoVaultionEngine::DecryptKeyBlock() - password");
    entries.Clear(true);
    CVmCryptProvHandle context;
    hr = GetAlgorithmTable().CreateTemporaryCspContainer(context);
    if (FAILED(hr)) {
        VmLogError(kMobileEngineClass, "DecryptKeyBlock() - password - failed to create temporary CSP container : 0x",
                   VmHex(hr));
        return hr;
    }

    // Returned as is if GetSupportedRsaKeyLengths yields no lengths.
    hr = VM_E_FAIL;
    // One key at a time: the small keys are quick to derive and usually open
    // the block before the 4096-bit one is needed.
    for (const DWORD length : GetSupportedRsaKeyLengths()) {
        std::unique_ptr<CVmKey> key;
        // The temporary key lives only for this iteration and is freed by unique_ptr, so the
        // engine's own keys stay as they were.
        hr = CreateTemporaryKey(VM_KEY_KIND_MOBILE, length, password, key);
        if (FAILED(hr)) {
            VmLogError(kMobileEngineClass, "DecryptKeyBlock() - password - key length=", length,
                       " - failed to create temporary key : 0x", VmHex(hr));
            break;
        }
        HCRYPTKEY cryptKey = nullptr;
        // Unlike the engine-key overload, a key that yields no CSP key ends the search here.
        if (hr = key->GetCryptKey(cryptKey); FAILED(hr)) {
            VmLogError(kMobileEngineClass, "DecryptKeyBlock() - password - failed to get CSP key : 0x", VmHex(hr));
            break;
        }
        hr = DecryptKeyBlockWithKey(context.Get(), cryptKey, block, entries);
        if (SUCCEEDED(hr)) {
            // The requested length is reported, for example 2048 when the second derivation in a
            // 1024, 2048, 4096 list opened the block.
            keyLength = length;
            VmLogMessage("   ", kMobileEngineClass, "DecryptKeyBlock() - password, key length=", length,
                         " - key block is successfully decrypted");
            break;
        }
        if (hr != VM_E_INVALID_ARG) break;
    }
    if (FAILED(hr)) entries.Clear(true);
    return hr;
}
