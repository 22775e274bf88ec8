// One RSA key-exchange key as the engines use it: its kind, its length in
// bits, its identifier and the CryptoAPI key in a provider context of its
// own. File keys are wrapped with it when a file is encrypted for it and
// unwrapped with it when such a file is opened; users take the key handle
// through GetCryptKey.
//
// A key comes from the user's password (the mobile keys), from the blob of a
// key transport entry, from a random key pair, or from a smart card's
// certificate. A key is initialised exactly when its key handle is set; every
// initialisation starts from the reset state and returns to it on failure.
// The algorithm table of the engine that created a key gives it its provider
// contexts and its key algorithm; the table must outlive the key. A key made
// without an engine uses a table of this system's that lives as long as the
// process.
#pragma once

#include "encryption/base/VaultionType.h"
#include "encryption/base/VmAlgorithmTable.h"
#include "encryption/base/VmCspKey.h"
#include "encryption/base/VmKeyId.h"
#include "platform/crypt/SecureBytes.h"

#include <string_view>
#include <vector>

class CPvVpKeyTransportEntry;

class CVmKey {
public:
    static constexpr DWORD kPasswordHashSize = 20;

    explicit CVmKey(const CVmAlgorithmTable& algorithms) : m_algorithms(algorithms) {}
    // Without an engine: the system's table is filled when the first such
    // key is made.
    CVmKey();
    ~CVmKey() { Reset(); }
    CVmKey(const CVmKey&) = delete;
    CVmKey& operator=(const CVmKey&) = delete;

    // Releases the key and its context; kind and length 0, identifier empty.
    void Reset();

    bool IsInitialized() const { return m_cspKey.GetKey().IsSet(); }
    VmKeyKind GetKind() const { return m_kind; }
    DWORD GetLength() const { return m_length; }
    CVmKeyId GetKeyId() const { return m_keyId; }
    void SetKeyId(const CVmKeyId& keyId) { m_keyId = keyId; }
    // The kind's VaultionType bit, 0 for no kind.
    VaultionType GetVaultionType() const;
    // The key handle, which stays the key's; E_FAIL when not initialised.
    HRESULT GetCryptKey(HCRYPTKEY& key) const;

    // A key derived from the password (its Windows-1252 bytes): the RSA key
    // pair of `keyLength` bits seeded by the password's SHA-1. A mobile key
    // (kind 4) is named by the SHA-1 of that hash: the SHA-1 form for 1024
    // bits, the tagged form with kind byte 1 otherwise. Other kinds get an
    // empty identifier.
    HRESULT Initialize(VmKeyKind kind, std::string_view password, DWORD keyLength);
    // The same from the password's 20-byte SHA-1, computed earlier.
    HRESULT Initialize(VmKeyKind kind, const BYTE* passwordHash, DWORD keyLength);
    // Several keys from one password at once, keys[i] of lengths[i] bits:
    // the password is hashed once and the key pairs are derived side by side,
    // giving the same keys as one Initialize per key. results[i] is the
    // result of keys[i]; the result is the first failure in list order, or 0.
    static HRESULT Initialize(VmKeyKind kind, std::string_view password, const std::vector<CVmKey*>& keys,
                              const std::vector<DWORD>& lengths, std::vector<HRESULT>& results);

    // The key blob of a key transport entry, with the entry's Type as the kind
    // (or `forcedType`) and the number form of its ID as the identifier.
    HRESULT Initialize(const CPvVpKeyTransportEntry& entry);
    HRESULT Initialize(const CPvVpKeyTransportEntry& entry, VmKeyKind forcedType);

    // A new random key pair; the identifier stays empty.
    HRESULT InitializeRandom(VmKeyKind kind, DWORD keyLength);

    // The key of the first RSA certificate on a smart card whose private key
    // opens, named by the tagged form of the certificate's SHA-1 thumbprint
    // (kind byte 3, length 0). Without a card the result is "no card"
    // (SCARD_E_NO_SMARTCARD); when the card refuses (its PIN), the card's
    // error. The private key stays on the card.
    HRESULT InitializeScard(VmKeyKind kind);

private:
    HRESULT CreateContext(const char* method, const char* source);
    HRESULT DoInitialize(VmKeyKind kind, const BYTE* passwordHash, DWORD keyLength);
    // Imports a derived PRIVATEKEYBLOB and names the key (the shared end of
    // every password initialisation).
    HRESULT ImportDerivedKey(const BYTE* passwordHash, DWORD keyLength, const vmplat::crypt::SecureBytes& blob);
    HRESULT ReadKeyLength();
    // The certificate walk of InitializeScard on the card's context.
    HRESULT OpenScardKey();
    void LogKey(const char* method) const;

    const CVmAlgorithmTable& m_algorithms;
    VmKeyKind m_kind = VM_KEY_KIND_NONE;
    DWORD m_length = 0;
    CVmKeyId m_keyId;
    CVmCspKey m_cspKey;
};

// Orders keys by kind, then by identifier; the file engine sorts its keys
// with it before pairing them with a file's access entries.
bool CompareKeysByKindAndId(const CVmKey* a, const CVmKey* b);
