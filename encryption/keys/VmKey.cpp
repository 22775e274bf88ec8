/*
 * Builds CVmKey objects, each wrapping one CryptoAPI RSA key made from a password or its SHA-1,
 * from a key transport entry's blob, from a fresh random pair, or from a smart card certificate.
 * Every public Initialize follows the same shape: Reset, open a provider context, make or import
 * the key, and read its length back. On failure it resets again; on success it logs the key.
 * Password keys go through DoInitialize, which derives a private key blob from the 20-byte hash,
 * and then ImportDerivedKey, which the batch Initialize also calls once per key. Failures are
 * logged through LogFailure with the method name and, when one is given, the key source.
 */
#include "encryption/keys/VmKey.h"

#include "encryption/base/HashSha1.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/base/VmLogScope.h"
#include "encryption/keys/GenerateSeededRsaKeyBlobs.h"
#include "encryption/keys/SeededRsaKeyPair.h"
#include "encryption/keytransport/PvVpKeyTransportEntry.h"
#include "platform/LittleEndian.h"
#include "platform/WinError.h"

#include <cstring>
#include <new>

namespace {

// The facility of the smart-card errors (SCARD_*).
constexpr DWORD kFacilityScard = 0x10;

// Writes one error line with the method, the key source if there is one, what failed and the
// HRESULT in hex; a null source drops that part of the line.
void LogFailure(const char* method, const char* source, const char* what, HRESULT hr)
{
    if (source != nullptr) {
        VmLogError(method, " - ", source, " - ", what, " : 0x", VmHex(hr));
    } else {
        VmLogError(method, " - ", what, " : 0x", VmHex(hr));
    }
}

constexpr const char* kInitialize = "CVmKey::Initialize()";
constexpr const char* kDoInitialize = "CVmKey::DoInitialize()";
constexpr const char* kInitializeRandom = "CVmKey::InitializeRandom()";
constexpr const char* kInitializeScard = "CVmKey::InitializeScard()";
constexpr const char* kPassword = "password";
constexpr const char* kPasswordHash = "password hash";
constexpr const char* kVpKey = "VP key";

// Picks the log text for a failed blob generation from the step that failed; Generate and any
// value outside the enum fall through to the generic text.
const char* BlobFailureText(SeededRsaKeyBlobStep step)
{
    switch (step) {
    case SeededRsaKeyBlobStep::QuerySize: return "failed to calculate RSA key blob size";
    case SeededRsaKeyBlobStep::Export: return "failed to export RSA key";
    case SeededRsaKeyBlobStep::Generate: break;
    }
    return "failed to generate RSA key";
}

// Gives keys made without an engine one shared table. The function-local static is filled exactly
// once, on first use, even when several threads make keys at once, and it lives until the process
// ends.
const CVmAlgorithmTable& SystemAlgorithmTable()
{
    static const CVmAlgorithmTable table = [] {
        CVmAlgorithmTable filled;
        filled.Initialize();
        return filled;
    }();
    return table;
}

}  // namespace

CVmKey::CVmKey() : m_algorithms(SystemAlgorithmTable()) {}

// Every Initialize calls this first and again on failure, so a key never keeps a context, kind or
// name from an earlier key.
void CVmKey::Reset()
{
    m_cspKey.Release();
    m_kind = VM_KEY_KIND_NONE;
    m_length = 0;
    m_keyId = CVmKeyId();
}

VaultionType CVmKey::GetVaultionType() const
{
    VaultionType type = 0;
    VmKeyKindToVaultionType(m_kind, type);
    return type;
}

HRESULT CVmKey::GetCryptKey(HCRYPTKEY& key) const
{
    // An uninitialised key leaves `key` as the caller passed it.
    if (!IsInitialized()) return E_FAIL;
    key = m_cspKey.GetKey().Get();
    return S_OK;
}

HRESULT CVmKey::CreateContext(const char* method, const char* source)
{
    // Fills m_cspKey's provider slot, the context that every later import or generation in this
    // key uses.
    const HRESULT hr = m_algorithms.CreateTemporaryCspContainer(m_cspKey.GetProvider());
    if (FAILED(hr)) LogFailure(method, source, "failed to create temporary CSP container", hr);
    return hr;
}

HRESULT CVmKey::ReadKeyLength()
{
    // KP_KEYLEN gives the size in bits as four bytes, and ReadLe decodes them without depending on
    // host byte order; the length comes from the key itself, not from what the caller asked for.
    BYTE bits[4] = {};
    DWORD size = sizeof bits;
    if (!CryptGetKeyParam(m_cspKey.GetKey().Get(), KP_KEYLEN, bits, &size, 0)) return VmLastCryptError();
    m_length = vmplat::ReadLe<DWORD>(bits);
    return S_OK;
}

void CVmKey::LogKey(const char* method) const
{
    VmLogMessage("   ", method, " - key ID='", m_keyId.GetLogName(), "', length=", m_length);
}

HRESULT CVmKey::Initialize(VmKeyKind kind, std::string_view password, DWORD keyLength)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CVmKey::Initialize() - password", ", key type=", kind, ", key length=", keyLength);
    // The Reset after a failure also drops the kind that DoInitialize has already set.
    Reset();
    hr = CreateContext(kInitialize, kPassword);
    if (SUCCEEDED(hr)) {
        vmplat::crypt::SecureBytes hash;
        // The hash is made with the new key's own provider and handed on as the 20-byte seed that
        // DoInitialize expects.
        hr = HashSha1(m_cspKey.GetProvider().Get(), password, hash);
        if (FAILED(hr)) {
            LogFailure(kInitialize, kPassword, "failed to calculate password hash", hr);
        } else {
            hr = DoInitialize(kind, hash.data(), keyLength);
        }
    }
    if (FAILED(hr)) {
        Reset();
    } else {
        LogKey(kInitialize);
    }
    return hr;
}

HRESULT CVmKey::Initialize(VmKeyKind kind, const BYTE* passwordHash, DWORD keyLength)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CVmKey::Initialize() - password hash", ", key type=", kind, ", key length=", keyLength);
    Reset();
    // A null hash fails with VM_E_INVALID_ARG before any context is opened; a non-null one must
    // point to kPasswordHashSize bytes.
    hr = passwordHash ? CreateContext(kInitialize, kPasswordHash) : VM_E_INVALID_ARG;
    if (SUCCEEDED(hr)) hr = DoInitialize(kind, passwordHash, keyLength);
    if (FAILED(hr)) {
        Reset();
    } else {
        LogKey(kInitialize);
    }
    return hr;
}

HRESULT CVmKey::DoInitialize(VmKeyKind kind, const BYTE* passwordHash, DWORD keyLength)
{
    // The kind is set before the import, because ImportDerivedKey chooses the identifier by
    // m_kind.
    m_kind = kind;
    vmplat::crypt::SecureBytes blob;
    // Stays Generate if the call fails without naming a step, which selects the generic log text.
    SeededRsaKeyBlobStep failedStep = SeededRsaKeyBlobStep::Generate;
    const HRESULT hr = GenerateSeededRsaKeyBlob(passwordHash, kPasswordHashSize, keyLength,
                                                CSeededRsaKeyPair::kPublicExponent, blob, failedStep);
    if (FAILED(hr)) {
        LogFailure(kDoInitialize, kPasswordHash, BlobFailureText(failedStep), hr);
        return hr;
    }
    return ImportDerivedKey(passwordHash, keyLength, blob);
}

HRESULT CVmKey::ImportDerivedKey(const BYTE* passwordHash, DWORD keyLength, const vmplat::crypt::SecureBytes& blob)
{
    VmLogMessage("   ", kDoInitialize, " - RSA key blob size=", blob.size());
    const HCRYPTPROV provider = m_cspKey.GetProvider().Get();
    // The blob is imported into this key's own context with no decryption key and no flags; the
    // handle lands in m_cspKey's key slot.
    if (!CryptImportKey(provider, blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, m_cspKey.GetKey().Out())) {
        const HRESULT hr = VmLastCryptError();
        LogFailure(kDoInitialize, kPasswordHash, "failed to import RSA key", hr);
        return hr;
    }
    if (const HRESULT hr = ReadKeyLength(); FAILED(hr)) {
        LogFailure(kDoInitialize, kPasswordHash, "failed to get key length", hr);
        return hr;
    }
    // The identifier takes the common kind and the requested keyLength, not the length read back,
    // with the SHA-1 of the 20-byte password hash rather than of the password.
    if (m_kind == VM_KEY_KIND_MOBILE) {
        // Mobile keys carry the common kind in their identifier: that is how
        // files name them.
        vmplat::crypt::SecureBytes idHash;
        HRESULT hr = HashSha1Bytes(provider, passwordHash, kPasswordHashSize, idHash);
        // A hash of any size other than kSha1Size becomes E_FAIL before it could be read as an
        // identifier.
        if (SUCCEEDED(hr) && idHash.size() != CVmKeyId::kSha1Size) hr = E_FAIL;
        if (FAILED(hr)) {
            LogFailure(kDoInitialize, kPasswordHash, "failed to build key ID", hr);
            return hr;
        }
        m_keyId = CVmKeyId(VM_KEY_KIND_COMMON, keyLength, idHash.data());
    } else {
        m_keyId = CVmKeyId();
    }
    return S_OK;
}

HRESULT CVmKey::Initialize(VmKeyKind kind, std::string_view password, const std::vector<CVmKey*>& keys,
                           const std::vector<DWORD>& lengths, std::vector<HRESULT>& results)
{
    HRESULT result = VM_E_FAIL;
    CVmLogScope scope(result, "CVmKey::Initialize() - password", ", key type=", kind,
                      ", key lengths=", VmList(lengths));
    try {
        // results is sized to keys before the argument checks, each entry VM_E_FAIL, so callers
        // can index it by key even when the call fails early.
        results.assign(keys.size(), VM_E_FAIL);
        // Mismatched sizes or an empty list fail with VM_E_INVALID_ARG and leave every key
        // untouched.
        if (keys.size() != lengths.size() || keys.empty()) {
            result = VM_E_INVALID_ARG;
        } else {
            // Every key gets its own context; the password is hashed once.
            vmplat::crypt::SecureBytes hash;
            HRESULT hashResult = VM_E_FAIL;
            std::vector<std::size_t> pending;
            std::vector<DWORD> pendingLengths;
            // First pass: each key is reset and given the kind and its own context; a key whose
            // context fails keeps that error and drops out of the batch.
            for (std::size_t i = 0; i < keys.size(); ++i) {
                CVmKey& key = *keys[i];
                key.Reset();
                key.m_kind = kind;
                results[i] = key.CreateContext(kInitialize, kPassword);
                if (FAILED(results[i])) continue;
                // The first key whose context opens makes the hash. If hashing fails, the buffer
                // is emptied so the next key with a context tries again, and hashResult keeps the
                // latest error.
                if (hash.empty()) {
                    hashResult = HashSha1(key.m_cspKey.GetProvider().Get(), password, hash);
                    if (FAILED(hashResult)) {
                        LogFailure(kInitialize, kPassword, "failed to calculate password hash", hashResult);
                        hash.clear();
                    }
                }
                // Position p in pending, pendingLengths and blobs all refer to key pending[p]. For
                // example, with lengths 1024, 2048 and 4096 and key 1's context failing, pending
                // is {0, 2}, pendingLengths is {1024, 4096}, and blobs[1] belongs to keys[2].
                pending.push_back(i);
                pendingLengths.push_back(lengths[i]);
            }
            std::vector<SeededRsaKeyBlob> blobs;
            // Generation runs once for all pending lengths, and only when there is a hash to seed
            // it.
            if (!hash.empty() && !pending.empty()) {
                GenerateSeededRsaKeyBlobs(hash.data(), kPasswordHashSize, pendingLengths,
                                          CSeededRsaKeyPair::kPublicExponent, blobs);
            }
            for (std::size_t p = 0; p < pending.size(); ++p) {
                const std::size_t i = pending[p];
                CVmKey& key = *keys[i];
                // With no hash, every pending key takes the last hashing error.
                if (hash.empty()) {
                    results[i] = hashResult;
                } else if (p >= blobs.size()) {
                    results[i] = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
                    LogFailure(kDoInitialize, kPasswordHash, "failed to generate RSA key", results[i]);
                } else if (FAILED(blobs[p].result)) {
                    results[i] = blobs[p].result;
                    LogFailure(kDoInitialize, kPasswordHash, BlobFailureText(blobs[p].failedStep), results[i]);
                } else {
                    results[i] = key.ImportDerivedKey(hash.data(), lengths[i], blobs[p].blob);
                }
                // The private key lives on only inside the CryptoAPI key.
                if (p < blobs.size()) blobs[p].blob.clear();
            }
            // The result is the first failure in list order, or S_OK. Failed keys are reset so
            // none keeps a context or kind; successful ones are logged.
            result = S_OK;
            for (std::size_t i = 0; i < keys.size(); ++i) {
                if (FAILED(results[i])) {
                    keys[i]->Reset();
                    if (SUCCEEDED(result)) result = results[i];
                } else {
                    keys[i]->LogKey(kInitialize);
                }
            }
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory anywhere resets every key, including ones already imported;
        // results may then mix finished and initial values.
        for (CVmKey* key : keys) key->Reset();
        result = HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    }
    return result;
}

HRESULT CVmKey::Initialize(const CPvVpKeyTransportEntry& entry)
{
    // The entry's numeric Type is cast to a kind as it stands, without being checked against the
    // known kinds.
    return Initialize(entry, static_cast<VmKeyKind>(entry.GetType()));
}

HRESULT CVmKey::Initialize(const CPvVpKeyTransportEntry& entry, VmKeyKind forcedType)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, "CVmKey::Initialize() - VP key", "=", entry.GetLogText(), ", forced type=", forcedType);
    Reset();
    hr = CreateContext(kInitialize, kVpKey);
    if (SUCCEEDED(hr)) {
        const CVmByteBuffer& blob = entry.GetKeyValue();
        // The kind and identifier are set only once the import and the length read have both
        // succeeded.
        if (!CryptImportKey(m_cspKey.GetProvider().Get(), blob.GetData(), blob.GetSize(), nullptr, 0,
                            m_cspKey.GetKey().Out())) {
            hr = VmLastCryptError();
            LogFailure(kInitialize, kVpKey, "failed to import key blob", hr);
        } else if (hr = ReadKeyLength(); FAILED(hr)) {
            LogFailure(kInitialize, kVpKey, "failed to get key length", hr);
        } else {
            m_kind = forcedType;
            m_keyId = CVmKeyId(entry.GetId());
        }
    }
    if (FAILED(hr)) {
        Reset();
    } else {
        LogKey(kInitialize);
    }
    return hr;
}

HRESULT CVmKey::InitializeRandom(VmKeyKind kind, DWORD keyLength)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, kInitializeRandom, " - key type=", kind, ", key length=", keyLength);
    Reset();
    hr = CreateContext(kInitializeRandom, nullptr);
    if (SUCCEEDED(hr)) {
        // The length travels in the upper 16 bits of the flags.
        if (keyLength == 0 || keyLength > 0xFFFF) {
            hr = VM_E_INVALID_ARG;
            LogFailure(kInitializeRandom, nullptr, "failed to generate key", hr);
        } else if (!CryptGenKey(m_cspKey.GetProvider().Get(), m_algorithms.GetExchangeKeyAlgorithm(),
                                keyLength << 16 | CRYPT_EXPORTABLE, m_cspKey.GetKey().Out())) {
            hr = VmLastCryptError();
            LogFailure(kInitializeRandom, nullptr, "failed to generate key", hr);
        } else {
            m_kind = kind;
            // The length here is the one requested; it is not read back from the key.
            m_length = keyLength;
        }
    }
    if (FAILED(hr)) {
        Reset();
    } else {
        LogKey(kInitializeRandom);
    }
    return hr;
}

HRESULT CVmKey::InitializeScard(VmKeyKind kind)
{
    HRESULT hr = VM_E_FAIL;
    CVmLogScope scope(hr, kInitializeScard, " - key type=", kind);
    Reset();
    // The card's context fills the provider slot; OpenScardKey replaces it with the context of the
    // certificate it uses.
    hr = m_algorithms.AcquireScardContext(m_cspKey.GetProvider());
    if (FAILED(hr)) {
        LogFailure(kInitializeScard, nullptr, "smart card provider initialization failed", hr);
    } else {
        m_kind = kind;
        // Emptied so that only a certificate the walk reaches can set an identifier.
        m_keyId = CVmKeyId();
        hr = OpenScardKey();
    }
    if (FAILED(hr)) {
        Reset();
    } else {
        LogKey(kInitializeScard);
    }
    return hr;
}

HRESULT CVmKey::OpenScardKey()
{
    HCERTSTORE store = nullptr;
    // PP_USER_CERTSTORE writes a store handle into `store`, so the size is that of a handle.
    DWORD size = sizeof store;
    if (!CryptGetProvParam(m_cspKey.GetProvider().Get(), PP_USER_CERTSTORE, reinterpret_cast<BYTE*>(&store), &size,
                           0)) {
        const HRESULT hr = VmLastCryptError();
        LogFailure(kInitializeScard, nullptr, "failed to open smart card certificate store", hr);
        return hr;
    }
    // The first RSA certificate whose private key opens gives the key.
    HRESULT cardRefusal = S_OK;
    PCCERT_CONTEXT certificate = nullptr;
    // CertEnumCertificatesInStore frees the context it is given when it returns the next one, so
    // only the certificate the loop breaks on must be freed by hand.
    while ((certificate = CertEnumCertificatesInStore(store, certificate)) != nullptr) {
        if (std::strcmp(certificate->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId, szOID_RSA_RSA) != 0) continue;
        // Only a thumbprint of exactly 20 bytes becomes an identifier. m_keyId is rewritten for
        // each RSA certificate tried, so it ends up naming the last one reached.
        BYTE thumbprint[2048];
        DWORD thumbprintSize = sizeof thumbprint;
        // A thumbprint that cannot be read leaves no earlier certificate's
        // name on this one.
        m_keyId = CertGetCertificateContextProperty(certificate, CERT_HASH_PROP_ID, thumbprint, &thumbprintSize) &&
                          thumbprintSize == CVmKeyId::kSha1Size
                      ? CVmKeyId(VM_KEY_KIND_INDIVIDUAL, 0, thumbprint)
                      : CVmKeyId();
        HCRYPTPROV certificateContext = nullptr;
        DWORD keySpec = AT_KEYEXCHANGE;
        BOOL callerFree = FALSE;
        // keySpec and callerFree are outputs of the call; what it yields is the provider context
        // that holds the certificate's private key.
        if (!CryptAcquireCertificatePrivateKey(certificate, 0, nullptr, &certificateContext, &keySpec, &callerFree)) {
            // A later smart-card error replaces an earlier one, so the refusal kept is the last
            // one seen; errors of other facilities are only logged.
            const DWORD error = GetLastError();
            VmLogMessage("   ", kInitializeScard, " - CryptAcquireCertificatePrivateKey() : 0x", VmHex(error));
            // The card refused (a wrong PIN, no PIN, the card pulled): that,
            // not a missing key, is why the walk found nothing.
            if (HRESULT_FACILITY(MakeHResult(error)) == kFacilityScard) cardRefusal = HRESULT_FROM_WIN32(error);
            continue;
        }
        // The certificate's context takes the provider slot before the key is asked for, so the
        // key is opened in the context that holds it.
        m_cspKey.GetProvider().Reset(certificateContext);
        // A certificate without an exchange key sends the walk on to the next one.
        if (!CryptGetUserKey(certificateContext, AT_KEYEXCHANGE, m_cspKey.GetKey().Out())) continue;
        if (!CertFreeCertificateContext(certificate)) {
            VmLogError("CertFreeCertificateContext() failed: (win32) 0x", VmHex(GetLastError()), " <==");
        }
        break;
    }
    if (!CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG)) {
        VmLogError("CertCloseStore() failed: (win32) 0x", VmHex(GetLastError()), " <==");
    }
    // ReadKeyLength doubles as the test that a key was found. With none, the handle is unset and
    // the call fails, and a recorded card refusal is reported in place of that error.
    HRESULT hr = ReadKeyLength();
    if (FAILED(hr)) {
        if (FAILED(cardRefusal)) hr = cardRefusal;
        LogFailure(kInitializeScard, nullptr, "failed to get key length", hr);
    }
    return hr;
}

// Orders by kind first and by identifier only within a kind; two keys with equal kind and
// identifier compare false both ways, as sorting requires.
bool CompareKeysByKindAndId(const CVmKey* a, const CVmKey* b)
{
    if (a->GetKind() != b->GetKind()) return a->GetKind() < b->GetKind();
    return a->GetKeyId() < b->GetKeyId();
}
