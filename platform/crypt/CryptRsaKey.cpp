/*
 * Holds RSA key-exchange keys as OpenSSL EVP_PKEY objects and converts them to and from
 * CryptoAPI's little-endian key blobs. Generate and ImportBlob create keys, and ExportBlob writes
 * the same fields back in the same order. Wrap and Unwrap apply PKCS #1 v1.5 encryption and
 * reverse the bytes, because OpenSSL works big-endian and CryptoAPI stores ciphertext
 * little-endian. Encrypt and Decrypt reuse Wrap and Unwrap on the caller's buffer, and SIMPLEBLOB
 * export and import use them directly.
 */
#include "platform/crypt/CryptRsaKey.h"

#include "platform/LittleEndian.h"
#include "platform/crypt/BlobFields.h"
#include "platform/crypt/CryptCall.h"

#include <algorithm>
#include <array>
#include <cstring>

#include <openssl/core_names.h>
#include <openssl/rsa.h>

namespace vmplat::crypt {
namespace {

// Generation accepts moduli from 384 to 16384 bits. Import accepts any multiple of 16 up to the
// same maximum.
constexpr DWORD kMinBits = 384;
constexpr DWORD kMaxBits = 16384;
// PKCS #1 v1.5 encryption padding takes at least 11 bytes: two marker bytes, eight nonzero padding
// bytes and a zero separator.
constexpr DWORD kPkcs1Overhead = 11;

// The number fields of a PRIVATEKEYBLOB after the modulus, in blob order:
// p, q, d mod (p-1), d mod (q-1), q^-1 mod p (each half the modulus wide),
// then d (as wide as the modulus).
struct PrivateField {
    const char* param;
    // When true, the field is half the modulus width in bytes (bits / 16); otherwise it is the
    // full width (bits / 8).
    bool half;
};
constexpr std::array<PrivateField, 6> kPrivateFields = {{
    {OSSL_PKEY_PARAM_RSA_FACTOR1, true},
    {OSSL_PKEY_PARAM_RSA_FACTOR2, true},
    {OSSL_PKEY_PARAM_RSA_EXPONENT1, true},
    {OSSL_PKEY_PARAM_RSA_EXPONENT2, true},
    {OSSL_PKEY_PARAM_RSA_COEFFICIENT1, true},
    {OSSL_PKEY_PARAM_RSA_D, false},
}};

DWORD PublicBlobSize(DWORD bits) { return kBlobHeaderSize + kRsaPubKeySize + bits / 8; }
// The five half-width fields plus d follow the public part. For 1024 bits, that adds 5 * 64 + 128
// = 448 bytes.
DWORD PrivateBlobSize(DWORD bits) { return PublicBlobSize(bits) + 5 * (bits / 16) + bits / 8; }

// Private values go into wiped, secure-heap numbers.
BignumPtr ReadNumber(const BYTE* p, DWORD size, bool secret)
{
    BignumPtr bn(secret ? BN_secure_new() : BN_new());
    // Blob numbers are little-endian. A conversion failure frees the number, so the caller sees
    // only null.
    if (bn && BN_lebin2bn(p, static_cast<int>(size), bn.get()) == nullptr) bn.reset();
    return bn;
}

BignumPtr GetNumber(const EVP_PKEY* key, const char* param)
{
    BIGNUM* bn = nullptr;
    if (EVP_PKEY_get_bn_param(key, param, &bn) != 1) return nullptr;
    return BignumPtr(bn);
}

bool WriteNumber(const EVP_PKEY* key, const char* param, BYTE* out, DWORD width)
{
    const BignumPtr bn = GetNumber(key, param);
    // BN_bn2lebinpad zero-pads up to width and fails when the number does not fit, so a value
    // wider than its blob field makes the export fail.
    return bn && BN_bn2lebinpad(bn.get(), out, static_cast<int>(width)) == static_cast<int>(width);
}

EvpPkeyPtr KeyFromParams(OSSL_PARAM_BLD* bld, int selection)
{
    // The private numbers sit in the secure heap and are wiped when freed.
    ParamsPtr params(OSSL_PARAM_BLD_to_param(bld));
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!params || !ctx || EVP_PKEY_fromdata_init(ctx.get()) != 1 ||
        EVP_PKEY_fromdata(ctx.get(), &key, selection, params.get()) != 1)
        return nullptr;
    return EvpPkeyPtr(key);
}

EvpPkeyCtxPtr CipherContext(EVP_PKEY* key, bool encrypt)
{
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr));
    if (!ctx) return nullptr;
    if ((encrypt ? EVP_PKEY_encrypt_init(ctx.get()) : EVP_PKEY_decrypt_init(ctx.get())) != 1 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1)
        return nullptr;
#ifdef OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION
    // A wrong key must fail to unwrap, not yield random bytes.
    if (!encrypt) {
        unsigned int implicitRejection = 0;
        const OSSL_PARAM params[] = {
            OSSL_PARAM_construct_uint(OSSL_ASYM_CIPHER_PARAM_IMPLICIT_REJECTION, &implicitRejection),
            OSSL_PARAM_construct_end()};
        if (EVP_PKEY_CTX_set_params(ctx.get(), params) != 1) return nullptr;
    }
#endif
    return ctx;
}

}  // namespace

CryptRsaKey::CryptRsaKey(EvpPkeyPtr key, DWORD bits, bool hasPrivate, bool exportable)
    : CryptKey(exportable), m_key(std::move(key)), m_bits(bits), m_hasPrivate(hasPrivate)
{}

// Creates a key pair with OpenSSL's default public exponent. The key holds the private part, so it
// can unwrap and, if exportable, leave as a PRIVATEKEYBLOB. A length such as 1000 bits would give
// half-width fields of 62.5 bytes, which is why only multiples of 16 are accepted.
DWORD CryptRsaKey::Generate(DWORD bits, bool exportable, std::shared_ptr<CryptRsaKey>& out)
{
    // Every field of the private blob must come out whole.
    if (bits < kMinBits || bits > kMaxBits || bits % 16 != 0) return NTE_BAD_FLAGS;
    EvpPkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
    EVP_PKEY* key = nullptr;
    if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
        EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
        EVP_PKEY_generate(ctx.get(), &key) != 1)
        return NTE_FAIL;
    out = std::make_shared<CryptRsaKey>(EvpPkeyPtr(key), bits, true, exportable);
    return 0;
}

DWORD CryptRsaKey::ImportBlob(const BYTE* blob, DWORD size, bool exportable, std::shared_ptr<CryptRsaKey>& out)
{
    if (size < kBlobHeaderSize + kRsaPubKeySize) return NTE_BAD_DATA;
    const BLOBHEADER header = ReadBlobHeader(blob);
    // The caller passes only PRIVATEKEYBLOB or PUBLICKEYBLOB, so any other type is read as a
    // public blob.
    const bool isPrivate = header.bType == PRIVATEKEYBLOB;
    if (header.aiKeyAlg != CALG_RSA_KEYX) return NTE_BAD_ALGID;
    const BYTE* rsa = blob + kBlobHeaderSize;
    const DWORD magic = ReadLe<DWORD>(rsa);
    const DWORD bits = ReadLe<DWORD>(rsa + 4);
    const DWORD exponent = ReadLe<DWORD>(rsa + 8);
    if (magic != (isPrivate ? RSA2_MAGIC : RSA1_MAGIC)) return NTE_BAD_DATA;
    // The magic DWORD must match the blob type: RSA2_MAGIC for private blobs and RSA1_MAGIC for
    // public ones.
    if (bits < 16 || bits > kMaxBits || bits % 16 != 0) return NTE_BAD_DATA;
    // Only a minimum length is enforced, so bytes after the last field are ignored.
    if (size < (isPrivate ? PrivateBlobSize(bits) : PublicBlobSize(bits))) return NTE_BAD_DATA;

    const DWORD modulusBytes = bits / 8;
    const BYTE* p = rsa + kRsaPubKeySize;
    const BignumPtr n = ReadNumber(p, modulusBytes, false);
    const BignumPtr e(BN_new());
    // A 1024-bit blob whose top modulus byte is zero reads as at most 1016 bits and is refused
    // just below. An even exponent is refused as well.
    if (!n || !e || BN_set_word(e.get(), exponent) != 1) return NTE_NO_MEMORY;
    // A blob whose modulus is shorter than it says is not a key of that size.
    if (static_cast<DWORD>(BN_num_bits(n.get())) != bits || BN_is_odd(e.get()) == 0) return NTE_BAD_DATA;
    p += modulusBytes;

    const ParamBldPtr bld(OSSL_PARAM_BLD_new());
    if (!bld || OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_N, n.get()) != 1 ||
        OSSL_PARAM_BLD_push_BN(bld.get(), OSSL_PKEY_PARAM_RSA_E, e.get()) != 1)
        return NTE_NO_MEMORY;

    // The builder refers to n, e and these numbers, so all of them stay alive in this scope until
    // KeyFromParams has turned the builder into parameters.
    std::array<BignumPtr, kPrivateFields.size()> secrets;
    if (isPrivate) {
        for (std::size_t i = 0; i < kPrivateFields.size(); ++i) {
            const DWORD width = kPrivateFields[i].half ? bits / 16 : modulusBytes;
            secrets[i] = ReadNumber(p, width, true);
            p += width;
            if (!secrets[i] || OSSL_PARAM_BLD_push_BN(bld.get(), kPrivateFields[i].param, secrets[i].get()) != 1)
                return NTE_NO_MEMORY;
        }
        // The primes must make up the modulus, or every unwrap would go wrong.
        const BnCtxPtr bnCtx(BN_CTX_new());
        const BignumPtr product(BN_secure_new());
        if (!bnCtx || !product || BN_mul(product.get(), secrets[0].get(), secrets[1].get(), bnCtx.get()) != 1)
            return NTE_NO_MEMORY;
        // Only p times q is compared with n. The other private fields are passed to OpenSSL as
        // read.
        if (BN_cmp(product.get(), n.get()) != 0) return NTE_BAD_DATA;
    }

    // The selection decides whether OpenSSL builds a full key pair or a public key alone.
    EvpPkeyPtr key = KeyFromParams(bld.get(), isPrivate ? EVP_PKEY_KEYPAIR : EVP_PKEY_PUBLIC_KEY);
    if (!key) return NTE_BAD_DATA;
    out = std::make_shared<CryptRsaKey>(std::move(key), bits, isPrivate, exportable);
    return 0;
}

DWORD CryptRsaKey::ExportBlob(BYTE blobType, SecureBytes& out) const
{
    const bool isPrivate = blobType == PRIVATEKEYBLOB;
    // A private blob needs the private part and an exportable key. A public blob needs neither.
    if (isPrivate && !m_hasPrivate) return NTE_BAD_KEY;
    if (isPrivate && !Exportable()) return NTE_BAD_KEY_STATE;

    const BignumPtr e = GetNumber(m_key.get(), OSSL_PKEY_PARAM_RSA_E);
    // The blob stores the public exponent in one DWORD, so an exponent wider than 32 bits cannot
    // be written.
    if (!e || BN_num_bits(e.get()) > 32) return NTE_BAD_KEY;

    // The buffer starts zeroed, so each WriteNumber call only needs to pad its own field.
    out.assign(isPrivate ? PrivateBlobSize(m_bits) : PublicBlobSize(m_bits), 0);
    BYTE* p = out.data();
    WriteBlobHeader(p, blobType, CALG_RSA_KEYX);
    p += kBlobHeaderSize;
    WriteLe<DWORD>(p, isPrivate ? RSA2_MAGIC : RSA1_MAGIC);
    WriteLe<DWORD>(p + 4, m_bits);
    WriteLe<DWORD>(p + 8, static_cast<DWORD>(BN_get_word(e.get())));
    p += kRsaPubKeySize;
    if (!WriteNumber(m_key.get(), OSSL_PKEY_PARAM_RSA_N, p, m_bits / 8)) return NTE_BAD_KEY;
    p += m_bits / 8;
    if (isPrivate) {
        for (const PrivateField& field : kPrivateFields) {
            const DWORD width = field.half ? m_bits / 16 : m_bits / 8;
            if (!WriteNumber(m_key.get(), field.param, p, width)) return NTE_BAD_KEY;
            p += width;
        }
    }
    return 0;
}

DWORD CryptRsaKey::Wrap(const BYTE* in, DWORD size, BYTE* out) const
{
    const DWORD k = ModulusBytes();
    // For a 1024-bit key, k is 128, so at most 117 bytes can be wrapped.
    if (size + kPkcs1Overhead > k) return NTE_BAD_LEN;
    const EvpPkeyCtxPtr ctx = CipherContext(m_key.get(), true);
    std::size_t outLen = k;
    if (!ctx || EVP_PKEY_encrypt(ctx.get(), out, &outLen, in, size) != 1 || outLen != k) return NTE_FAIL;
    // OpenSSL writes big-endian ciphertext; reversing it gives CryptoAPI's little-endian layout.
    std::reverse(out, out + k);
    return 0;
}

DWORD CryptRsaKey::Unwrap(const BYTE* in, SecureBytes& out) const
{
    if (!m_hasPrivate) return NTE_NO_KEY;
    const DWORD k = ModulusBytes();
    // Reads exactly k bytes. Both callers, SIMPLEBLOB import and Decrypt, check that at least that
    // many are present.
    SecureBytes bigEndian(in, in + k);
    std::reverse(bigEndian.begin(), bigEndian.end());
    const EvpPkeyCtxPtr ctx = CipherContext(m_key.get(), false);
    if (!ctx) return NTE_FAIL;
    out.assign(k, 0);
    std::size_t outLen = k;
    if (EVP_PKEY_decrypt(ctx.get(), out.data(), &outLen, bigEndian.data(), k) != 1) {
        // Cleared so that a padding failure hands the caller no partial output.
        out.clear();
        return NTE_BAD_DATA;
    }
    out.resize(outLen);
    return 0;
}

DWORD CryptRsaKey::Encrypt(bool /*final*/, BYTE* data, DWORD* dataLen, DWORD bufLen)
{
    const DWORD k = ModulusBytes();
    if (dataLen == nullptr) return ERROR_INVALID_PARAMETER;
    // A null buffer is a size query, and the answer is always the modulus width, whatever the
    // input length.
    if (data == nullptr) {
        *dataLen = k;
        return 0;
    }
    if (bufLen < k) {
        *dataLen = k;
        return ERROR_MORE_DATA;
    }
    // Encryption goes through a separate buffer because the input and the k-byte result share the
    // caller's buffer. The plaintext length *dataLen must stay at or below k minus 11.
    SecureBytes wrapped(k);
    if (const DWORD error = Wrap(data, *dataLen, wrapped.data())) return error;
    std::memcpy(data, wrapped.data(), k);
    *dataLen = k;
    return 0;
}

DWORD CryptRsaKey::Decrypt(bool /*final*/, BYTE* data, DWORD* dataLen)
{
    if (dataLen == nullptr || data == nullptr) return ERROR_INVALID_PARAMETER;
    // Each call decrypts one whole block, so the input must be exactly the modulus width. The
    // plaintext is never longer than that, so it fits back into data.
    if (*dataLen != ModulusBytes()) return NTE_BAD_LEN;
    SecureBytes plain;
    if (const DWORD error = Unwrap(data, plain)) return error;
    std::memcpy(data, plain.data(), plain.size());
    *dataLen = static_cast<DWORD>(plain.size());
    return 0;
}

DWORD CryptRsaKey::GetParam(DWORD param, BYTE* data, DWORD* dataLen)
{
    if (param == KP_KEYLEN) return ReturnDword(m_bits, data, dataLen);
    return NTE_BAD_TYPE;
}

DWORD CryptRsaKey::SetParam(DWORD /*param*/, const BYTE* /*data*/) { return NTE_BAD_TYPE; }

}  // namespace vmplat::crypt
