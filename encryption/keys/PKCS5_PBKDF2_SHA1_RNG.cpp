/*
 * Computes the seeded generator with Crypto++'s PBKDF2-HMAC-SHA1, and separately computes single
 * PBKDF2 blocks by hand with the fixed salt and count, so that one request's blocks can be spread
 * over threads. GenerateBlock derives each request from m_seed and then replaces m_seed with the
 * bytes it handed out. DeriveRequestBlock keeps no state.
 */
#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"

#include <cryptopp/hmac.h>
#include <cryptopp/misc.h>
#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <algorithm>
#include <cstring>

namespace {

constexpr CryptoPP::byte kPurpose = 0;

// HMAC wants a readable key pointer even for an empty password.
const CryptoPP::byte* Readable(const BYTE* password)
{
    static const CryptoPP::byte kNoBytes = 0;
    // Only the pointer changes: the key length passed beside it stays 0, so this byte is never
    // read as key material.
    return password == nullptr ? &kNoBytes : password;
}

}  // namespace

CPKCS5_PBKDF2_SHA1_RNG::CPKCS5_PBKDF2_SHA1_RNG(const BYTE* seed, std::size_t size)
    : CPKCS5_PBKDF2_SHA1_RNG(seed, size, kSalt.data(), kSalt.size(), kIterations)
{}

CPKCS5_PBKDF2_SHA1_RNG::CPKCS5_PBKDF2_SHA1_RNG(const char* text)
    : CPKCS5_PBKDF2_SHA1_RNG(reinterpret_cast<const BYTE*>(text), text == nullptr ? 0 : std::strlen(text))
{}

CPKCS5_PBKDF2_SHA1_RNG::CPKCS5_PBKDF2_SHA1_RNG(const BYTE* seed, std::size_t size, const BYTE* salt,
                                               std::size_t saltSize, unsigned int iterations)
    : m_seed(seed, seed == nullptr ? 0 : size), m_salt(salt, salt + saltSize), m_iterations(iterations)
{}

void CPKCS5_PBKDF2_SHA1_RNG::GenerateBlock(CryptoPP::byte* output, std::size_t size)
{
    // A request for nothing still replaces the seed: by the empty output.
    CryptoPP::SecByteBlock derived(size);
    if (size != 0) {
        // A time of 0.0 keeps the count at exactly m_iterations, so the bytes do not depend on the
        // machine's speed. Example: a 45-byte request is three 20-byte blocks, the last cut to 5.
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1>().DeriveKey(
            derived.data(), size, kPurpose, Readable(m_seed.empty() ? nullptr : m_seed.data()), m_seed.size(),
            m_salt.data(), m_salt.size(), m_iterations, 0.0);
        std::memcpy(output, derived.data(), size);
    }
    m_seed.swap(derived);
}

void CPKCS5_PBKDF2_SHA1_RNG::DeriveRequestBlock(const BYTE* password, std::size_t passwordSize, std::uint32_t index,
                                                CryptoPP::byte* output, std::size_t size)
{
    CryptoPP::HMAC<CryptoPP::SHA1> hmac(Readable(password), passwordSize);
    // The block index is appended to the salt big-endian, as PBKDF2 does: index 1 gives 00 00 00
    // 01.
    const CryptoPP::byte counter[4] = {static_cast<CryptoPP::byte>(index >> 24),
                                       static_cast<CryptoPP::byte>(index >> 16),
                                       static_cast<CryptoPP::byte>(index >> 8), static_cast<CryptoPP::byte>(index)};
    CryptoPP::SecByteBlock u(kBlockSize);
    CryptoPP::SecByteBlock block(kBlockSize);
    hmac.Update(kSalt.data(), kSalt.size());
    hmac.Update(counter, sizeof counter);
    hmac.Final(u);
    std::memcpy(block, u, kBlockSize);
    // Final leaves the HMAC keyed for a new message, so each pass hashes the previous U and XORs
    // it into the block. With kIterations passes this gives GenerateBlock's bytes for the default
    // salt and count.
    for (unsigned int i = 1; i < kIterations; ++i) {
        hmac.Update(u, kBlockSize);
        hmac.Final(u);
        CryptoPP::xorbuf(block, u, kBlockSize);
    }
    std::memcpy(output, block, std::min(size, kBlockSize));
}
