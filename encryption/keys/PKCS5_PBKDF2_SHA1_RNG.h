// The deterministic generator that makes password-derived RSA keys the same
// on every computer. Each request of n bytes is one PBKDF2-HMAC-SHA1
// derivation of exactly n bytes with the current seed as the password, and
// those n bytes become the next seed: how requests are cut changes the output.
#pragma once

#include "platform/WinTypes.h"

#include <cryptopp/cryptlib.h>
#include <cryptopp/secblock.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

class CPKCS5_PBKDF2_SHA1_RNG : public CryptoPP::RandomNumberGenerator {
public:
    // Goes into every derived key: changing either changes every user's keys.
    static constexpr std::array<BYTE, 4> kSalt = {0x56, 0x4D, 0x4B, 0x31};  // "VMK1"
    static constexpr unsigned int kIterations = 1000;
    static constexpr std::size_t kBlockSize = 20;  // one SHA-1 value

    CPKCS5_PBKDF2_SHA1_RNG(const BYTE* seed, std::size_t size);
    // The seed is the text's bytes without the terminator.
    explicit CPKCS5_PBKDF2_SHA1_RNG(const char* text);
    // Other salts and counts exist only to check the derivation against
    // published PBKDF2 vectors.
    CPKCS5_PBKDF2_SHA1_RNG(const BYTE* seed, std::size_t size, const BYTE* salt, std::size_t saltSize,
                           unsigned int iterations);

    void GenerateBlock(CryptoPP::byte* output, std::size_t size) override;

    // Block `index` (counted from 1) of a request whose password is
    // `password`, with the fixed salt and count, cut to `size` bytes (at most
    // kBlockSize). A request's blocks do not depend on each other, so one
    // request can be derived on several cores.
    static void DeriveRequestBlock(const BYTE* password, std::size_t passwordSize, std::uint32_t index,
                                   CryptoPP::byte* output, std::size_t size);

private:
    CryptoPP::SecByteBlock m_seed;
    std::vector<BYTE> m_salt;
    unsigned int m_iterations;
};
