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
constexpr DWORD SCARD_E_NO_SMARTCARD = 0x8010000Cu;

// Algorithm ids.
constexpr ALG_ID CALG_MD5 = 0x00008003u;
constexpr ALG_ID CALG_SHA1 = 0x00008004u;
constexpr ALG_ID CALG_RSA_KEYX = 0x0000A400u;
constexpr ALG_ID CALG_3DES = 0x00006603u;
constexpr ALG_ID CALG_AES_256 = 0x00006610u;
constexpr ALG_ID CALG_RC4 = 0x00006801u;

constexpr DWORD AT_KEYEXCHANGE = 1;

// Providers. Contexts hold no key container: they must be asked for with
// CRYPT_VERIFYCONTEXT. Providers the stand-in does not know are smart-card
// providers, and no card is ever present.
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
// An ephemeral context holds no key pair of its own: always NTE_NO_KEY.
BOOL CryptGetUserKey(HCRYPTPROV hProv, DWORD keySpec, HCRYPTKEY* phUserKey);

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
