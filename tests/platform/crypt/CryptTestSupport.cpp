#include "CryptTestSupport.h"

#include <algorithm>

#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/param_build.h>
#include <openssl/rsa.h>

namespace crypttest {

Bytes FromHex(std::string_view hex)
{
    Bytes out;
    // Reads two digits at a time and drops a trailing odd digit, so "abc" gives the single byte
    // 0xab; std::stoi throws if a pair has no hex digit at its start.
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<BYTE>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
    return out;
}

std::string ToHex(const BYTE* data, std::size_t size)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < size; ++i) {
        // Writes the high nibble first, so 0x3f becomes "3f".
        out += kDigits[data[i] >> 4];
        out += kDigits[data[i] & 15];
    }
    return out;
}

// The cast on p[3] matters: shifted as an int, a top byte of 0x80 or more would overflow. The
// bytes 00 08 00 00 read as 2048.
DWORD Le32(const BYTE* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<DWORD>(p[3]) << 24; }

Bytes Reversed(Bytes b)
{
    std::reverse(b.begin(), b.end());
    return b;
}

Provider::Provider(DWORD type, const wchar_t* name)
{
    // A verify context opens no container and the silent flag forbids any prompt. On failure m_h
    // stays null, so the destructor releases nothing.
    EXPECT_TRUE(CryptAcquireContextW(&m_h, nullptr, name, type, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
        << std::hex << GetLastError();
}

Provider::~Provider()
{
    if (m_h != nullptr) CryptReleaseContext(m_h, 0);
}

Key::~Key()
{
    if (m_h != nullptr) CryptDestroyKey(m_h);
}

Bytes ExportBlob(HCRYPTKEY key, HCRYPTKEY wrapper, DWORD type)
{
    // The first call only asks for the size. The blob is resized afterwards because the second
    // call may report fewer bytes.
    DWORD size = 0;
    EXPECT_TRUE(CryptExportKey(key, wrapper, type, 0, nullptr, &size)) << std::hex << GetLastError();
    Bytes blob(size);
    EXPECT_TRUE(CryptExportKey(key, wrapper, type, 0, blob.data(), &size)) << std::hex << GetLastError();
    blob.resize(size);
    return blob;
}

Bytes PlainTextBlob(ALG_ID alg, const Bytes& key)
{
    // Builds the header: type, version 2, two reserved bytes, the ALG_ID little-endian, then the
    // key length as a DWORD. Only its low byte is set, so a 16-byte key gives 10 00 00 00 and keys
    // over 255 bytes get a wrong length.
    Bytes blob = {PLAINTEXTKEYBLOB,
                  2,
                  0,
                  0,
                  static_cast<BYTE>(alg),
                  static_cast<BYTE>(alg >> 8),
                  0,
                  0,
                  static_cast<BYTE>(key.size()),
                  0,
                  0,
                  0};
    blob.insert(blob.end(), key.begin(), key.end());
    return blob;
}

Bytes SimpleBlob(ALG_ID alg, const Bytes& area)
{
    // Builds the header, then a little-endian 4-byte ALG_ID for the key that wrapped the area.
    Bytes blob = {SIMPLEBLOB, 2, 0, 0, static_cast<BYTE>(alg), static_cast<BYTE>(alg >> 8), 0, 0, 0x00, 0xA4, 0, 0};
    blob.insert(blob.end(), area.begin(), area.end());
    return blob;
}

EvpKey EvpFromPrivateBlob(const Bytes& blob)
{
    // After the 8-byte header, the bit length sits at offset 12, the public exponent at 16, and
    // the numbers start at 20. For 2048 bits each full number is 256 bytes and each half number is
    // 128 bytes.
    const DWORD bits = Le32(&blob[12]);
    const int full = static_cast<int>(bits / 8);
    const int half = static_cast<int>(bits / 16);
    const BYTE* p = &blob[20];
    // Each call reads a little-endian number and moves p on by its width, so the calls must follow
    // the blob's order.
    auto number = [&p](int width) {
        BIGNUM* bn = BN_lebin2bn(p, width, nullptr);
        p += width;
        return bn;
    };
    BIGNUM* e = BN_new();
    BN_set_word(e, Le32(&blob[16]));
    BIGNUM* n = number(full);
    BIGNUM* prime1 = number(half);
    BIGNUM* prime2 = number(half);
    BIGNUM* exp1 = number(half);
    BIGNUM* exp2 = number(half);
    BIGNUM* coeff = number(half);
    BIGNUM* d = number(full);

    OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, n);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, e);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_D, d);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR1, prime1);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_FACTOR2, prime2);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT1, exp1);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_EXPONENT2, exp2);
    OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_COEFFICIENT1, coeff);
    OSSL_PARAM* params = OSSL_PARAM_BLD_to_param(bld);
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_fromdata_init(ctx);
    // Nothing here is checked, so a malformed blob returns an empty EvpKey instead of failing.
    EVP_PKEY_fromdata(ctx, &key, EVP_PKEY_KEYPAIR, params);
    EVP_PKEY_CTX_free(ctx);
    OSSL_PARAM_free(params);
    OSSL_PARAM_BLD_free(bld);
    for (BIGNUM* bn : {e, n, prime1, prime2, exp1, exp2, coeff, d}) BN_free(bn);
    return EvpKey(key);
}

Bytes EvpEncrypt(EVP_PKEY* key, const Bytes& plain)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    Bytes out(static_cast<std::size_t>(EVP_PKEY_get_size(key)));
    std::size_t outLen = out.size();
    EXPECT_EQ(EVP_PKEY_encrypt(ctx, out.data(), &outLen, plain.data(), plain.size()), 1);
    EVP_PKEY_CTX_free(ctx);
    out.resize(outLen);
    return out;
}

bool EvpDecrypt(EVP_PKEY* key, const Bytes& cipher, Bytes& plain)
{
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_pkey(nullptr, key, nullptr);
    EVP_PKEY_decrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_PADDING);
    // The buffer is the size of the modulus, the most a decryption can yield. It is emptied when
    // the padding does not check out.
    plain.assign(static_cast<std::size_t>(EVP_PKEY_get_size(key)), 0);
    std::size_t outLen = plain.size();
    const bool ok = EVP_PKEY_decrypt(ctx, plain.data(), &outLen, cipher.data(), cipher.size()) == 1;
    EVP_PKEY_CTX_free(ctx);
    plain.resize(ok ? outLen : 0);
    return ok;
}

}  // namespace crypttest
