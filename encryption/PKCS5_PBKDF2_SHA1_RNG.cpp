/*
 * A deterministic byte source for Crypto++. Each GenerateBlock runs PBKDF2 with HMAC-SHA1 over the
 * current seed, the stored salt and the iteration count, returns the derived bytes, and makes
 * those bytes the new seed. The same seed therefore always gives the same stream of blocks, each
 * block chained to the one before it.
 */
#include "encryption/PKCS5_PBKDF2_SHA1_RNG.h"

#include <cryptopp/pwdbased.h>
#include <cryptopp/sha.h>

#include <cstring>

namespace {

constexpr CryptoPP::byte kPurpose = 0;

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
        // HMAC wants a readable key pointer even for an empty password.
        static const CryptoPP::byte kNoBytes = 0;
        const CryptoPP::byte* password = m_seed.empty() ? &kNoBytes : m_seed.data();
        CryptoPP::PKCS5_PBKDF2_HMAC<CryptoPP::SHA1>().DeriveKey(derived.data(), size, kPurpose, password, m_seed.size(),
                                                                m_salt.data(), m_salt.size(), m_iterations, 0.0);
        std::memcpy(output, derived.data(), size);
    }
    // Example: for requests of 20 and then 32 bytes, the second request is keyed by the 20 bytes
    // the first one returned.
    m_seed.swap(derived);
}
