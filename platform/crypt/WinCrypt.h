// CryptoAPI as the key layer uses it, provided on OpenSSL: ephemeral provider
// contexts, RSA key-exchange keys, AES-256 and 3DES session keys in CBC mode,
// RC4 keys derived from a hash, SHA-1 and MD5 hashes, and key blobs laid out byte for byte as CryptoAPI
// writes them. Every function returns a BOOL and leaves the reason of a
// failure in the thread's last error (NTE_* values, or ERROR_MORE_DATA when
// a buffer is too small and the needed size was stored).
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>

// Opaque handles; 0 is "none". A handle that was destroyed or released stays
// invalid for good: the stand-in never hands the same value out again.
struct VmCryptProvTag;
struct VmCryptKeyTag;
struct VmCryptHashTag;
using HCRYPTPROV = VmCryptProvTag*;
using HCRYPTKEY = VmCryptKeyTag*;
using HCRYPTHASH = VmCryptHashTag*;

// Error values, as CryptoAPI reports them through GetLastError.
constexpr DWORD NTE_BAD_UID = 0x80090001u;
constexpr DWORD NTE_BAD_HASH = 0x80090002u;
constexpr DWORD NTE_BAD_KEY = 0x80090003u;
constexpr DWORD NTE_BAD_LEN = 0x80090004u;
constexpr DWORD NTE_BAD_DATA = 0x80090005u;
constexpr DWORD NTE_BAD_VER = 0x80090007u;
constexpr DWORD NTE_BAD_ALGID = 0x80090008u;
constexpr DWORD NTE_BAD_FLAGS = 0x80090009u;
constexpr DWORD NTE_BAD_TYPE = 0x8009000Au;
constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000Bu;
constexpr DWORD NTE_BAD_HASH_STATE = 0x8009000Cu;
constexpr DWORD NTE_NO_KEY = 0x8009000Du;
constexpr DWORD NTE_NO_MEMORY = 0x8009000Eu;
constexpr DWORD NTE_BAD_KEYSET = 0x80090016u;
constexpr DWORD NTE_PROV_TYPE_NOT_DEF = 0x80090017u;
constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001Bu;
constexpr DWORD NTE_FAIL = 0x80090020u;
constexpr DWORD NTE_PROV_DLL_NOT_FOUND = 0x8009001Eu;
constexpr DWORD NTE_SILENT_CONTEXT = 0x80090022u;
constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004u;
constexpr DWORD SCARD_E_NO_SMARTCARD = 0x8010000Cu;
constexpr DWORD SCARD_W_REMOVED_CARD = 0x80100069u;
constexpr DWORD SCARD_W_WRONG_CHV = 0x8010006Bu;
constexpr DWORD SCARD_W_CHV_BLOCKED = 0x8010006Cu;
constexpr DWORD SCARD_W_CANCELLED_BY_USER = 0x8010006Eu;
constexpr DWORD SCARD_W_CARD_NOT_AUTHENTICATED = 0x8010006Fu;

// Algorithm ids.
constexpr ALG_ID CALG_MD5 = 0x00008003u;
constexpr ALG_ID CALG_SHA1 = 0x00008004u;
constexpr ALG_ID CALG_RSA_KEYX = 0x0000A400u;
constexpr ALG_ID CALG_3DES = 0x00006603u;
constexpr ALG_ID CALG_AES_256 = 0x00006610u;
constexpr ALG_ID CALG_RC4 = 0x00006801u;

constexpr DWORD AT_KEYEXCHANGE = 1;
constexpr DWORD AT_SIGNATURE = 2;

// Providers. Contexts hold no key container: they must be asked for with
// CRYPT_VERIFYCONTEXT. A provider name the stand-in does not know is a
// smart-card provider (type PROV_RSA_FULL, flags 0 or CRYPT_SILENT): its
// context is the first card that PKCS#11 offers (SmartCardToken.h), and
// SCARD_E_NO_SMARTCARD when there is none.
constexpr DWORD PROV_RSA_FULL = 1;
constexpr DWORD PROV_RSA_AES = 24;
inline constexpr const wchar_t* MS_DEF_PROV_W = L"Microsoft Base Cryptographic Provider v1.0";
inline constexpr const wchar_t* MS_ENHANCED_PROV_W = L"Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr const wchar_t* MS_ENH_RSA_AES_PROV_W = L"Microsoft Enhanced RSA and AES Cryptographic Provider";
inline constexpr const wchar_t* MS_ENH_RSA_AES_PROV_XP_W =
    L"Microsoft Enhanced RSA and AES Cryptographic Provider (Prototype)";

constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000u;
constexpr DWORD CRYPT_SILENT = 0x00000040u;

// Key flags: the key length in bits sits in the upper 16 bits.
constexpr DWORD CRYPT_EXPORTABLE = 0x00000001u;

// Provider parameters: a card's certificate store (an HCERTSTORE, which the
// caller closes).
constexpr DWORD PP_USER_CERTSTORE = 42;

// Key parameters.
constexpr DWORD KP_MODE = 4;
constexpr DWORD KP_KEYLEN = 9;
constexpr DWORD CRYPT_MODE_CBC = 1;

// Hash parameters.
constexpr DWORD HP_ALGID = 1;
constexpr DWORD HP_HASHVAL = 2;
constexpr DWORD HP_HASHSIZE = 4;

// Key blobs. All numbers are little-endian.
constexpr BYTE SIMPLEBLOB = 0x1;
constexpr BYTE PUBLICKEYBLOB = 0x6;
constexpr BYTE PRIVATEKEYBLOB = 0x7;
constexpr BYTE PLAINTEXTKEYBLOB = 0x8;
constexpr BYTE CUR_BLOB_VERSION = 2;

constexpr DWORD RSA1_MAGIC = 0x31415352u;  // "RSA1": public key
constexpr DWORD RSA2_MAGIC = 0x32415352u;  // "RSA2": private key

struct BLOBHEADER {
    BYTE bType;
    BYTE bVersion;
    WORD reserved;
    ALG_ID aiKeyAlg;
};
using PUBLICKEYSTRUC = BLOBHEADER;

struct RSAPUBKEY {
    DWORD magic;
    DWORD bitlen;
    DWORD pubexp;
};

static_assert(sizeof(BLOBHEADER) == 8 && offsetof(BLOBHEADER, aiKeyAlg) == 4);
static_assert(sizeof(RSAPUBKEY) == 12);

// Contexts.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, const wchar_t* container, const wchar_t* provider, DWORD provType,
                          DWORD flags);
inline BOOL CryptAcquireContext(HCRYPTPROV* phProv, const wchar_t* container, const wchar_t* provider, DWORD provType,
                                DWORD flags)
{
    return CryptAcquireContextW(phProv, container, provider, provType, flags);
}
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD flags);
BOOL CryptGenRandom(HCRYPTPROV hProv, DWORD len, BYTE* buffer);
// An ephemeral context holds no key pair of its own (NTE_NO_KEY); the
// context of a card's certificate gives its key with AT_KEYEXCHANGE.
BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD keySpec, HCRYPTKEY* phUserKey);
// Only PP_USER_CERTSTORE, of a smart-card context: a store of the card's
// X.509 certificates in the card's order.
BOOL CryptGetProvParam(HCRYPTPROV hProv, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags);

// Keys.
BOOL CryptGenKey(HCRYPTPROV hProv, ALG_ID algId, DWORD flags, HCRYPTKEY* phKey);
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* data, DWORD dataLen, HCRYPTKEY hPubKey, DWORD flags,
                    HCRYPTKEY* phKey);
BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD blobType, DWORD flags, BYTE* data, DWORD* dataLen);
BOOL CryptDestroyKey(HCRYPTKEY hKey);
// A second handle to a key, which lives until both handles are destroyed.
// Only key-exchange keys: nothing in them changes after they are made, so
// the handles share one key and may be used from two threads at once. A
// session key, which carries its cipher chain, is refused (NTE_BAD_TYPE).
BOOL CryptDuplicateKey(HCRYPTKEY hKey, DWORD* reserved, DWORD flags, HCRYPTKEY* phKey);
// A session key from the value of a hash (which it finishes). Only RC4 keys
// are derived: the first bytes of the hash value, as many as the key length
// (the provider's default when the flags give none: 40 bits for the base
// provider, 128 bits for the others), followed by zero salt up to 128 bits,
// as the base provider does.
BOOL CryptDeriveKey(HCRYPTPROV hProv, ALG_ID algId, HCRYPTHASH hBaseData, DWORD flags, HCRYPTKEY* phKey);
BOOL CryptGetKeyParam(HCRYPTKEY hKey, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags);
BOOL CryptSetKeyParam(HCRYPTKEY hKey, DWORD param, const BYTE* data, DWORD flags);

// Session keys: CBC; a call with Final FALSE takes whole blocks and goes on
// with the chain, a call with Final TRUE adds (or checks and strips) PKCS#5
// padding and then restarts the chain from the key's initial vector (zero).
// RC4 keys: any length, in place; a call with Final TRUE restarts the key
// stream afterwards.
// RSA keys: PKCS#1 v1.5 type 2 encryption, the result written least
// significant byte first and as long as the modulus.
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLen, DWORD bufLen);
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL final, DWORD flags, BYTE* data, DWORD* dataLen);

// Hashes.
BOOL CryptCreateHash(HCRYPTPROV hProv, ALG_ID algId, HCRYPTKEY hKey, DWORD flags, HCRYPTHASH* phHash);
BOOL CryptHashData(HCRYPTHASH hHash, const BYTE* data, DWORD dataLen, DWORD flags);
BOOL CryptGetHashParam(HCRYPTHASH hHash, DWORD param, BYTE* data, DWORD* dataLen, DWORD flags);
BOOL CryptDestroyHash(HCRYPTHASH hHash);

// Certificates of a smart card. A context is a copy of the certificate that
// stays valid until CertFreeCertificateContext, whatever happens to its store
// meanwhile; only the fields below are filled.
struct VmCertStoreTag;
using HCERTSTORE = VmCertStoreTag*;

constexpr DWORD X509_ASN_ENCODING = 0x00000001u;
constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000u;
inline constexpr const char* szOID_RSA_RSA = "1.2.840.113549.1.1.1";
constexpr DWORD CERT_HASH_PROP_ID = 3;  // the SHA-1 thumbprint
constexpr DWORD CERT_CLOSE_STORE_FORCE_FLAG = 0x00000001u;

struct CRYPT_ALGORITHM_IDENTIFIER {
    char* pszObjId;  // dotted numbers; the parameters are not given
};
struct CERT_PUBLIC_KEY_INFO {
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
};
struct CERT_INFO {
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
};
struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    CERT_INFO* pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

// The certificate after `prev` (the first without one); `prev` is freed.
// Null with CRYPT_E_NOT_FOUND after the last one.
PCCERT_CONTEXT CertEnumCertificatesInStore(HCERTSTORE hCertStore, PCCERT_CONTEXT prev);
// Only CERT_HASH_PROP_ID.
BOOL CertGetCertificateContextProperty(PCCERT_CONTEXT cert, DWORD propId, void* data, DWORD* dataLen);
BOOL CertFreeCertificateContext(PCCERT_CONTEXT cert);
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD flags);
// A context of the card's private key that shares the certificate's CKA_ID,
// which the caller releases (*callerFree TRUE); the key is AT_KEYEXCHANGE.
// Asks for the PIN when the card needs it. Flags must be 0.
BOOL CryptAcquireCertificatePrivateKey(PCCERT_CONTEXT cert, DWORD flags, void* reserved, HCRYPTPROV* phProv,
                                       DWORD* keySpec, BOOL* callerFree);
