/*
 * Tests CPKCS5_PBKDF2_SHA1_RNG as a generator in which every GenerateBlock call is one
 * PBKDF2-HMAC-SHA1 derivation: the first request uses the seed as the password, and each later
 * request uses the previous request's output, with the class's fixed salt and iteration count.
 * OpenSSL's PKCS5_PBKDF2_HMAC_SHA1 is the reference for these chained outputs, and known vectors
 * check the derivation with an explicit salt and count. Further cases show that output depends on
 * how requests are sized, that a request equals its 20-byte blocks derived separately, that a
 * zero-byte request leaves an empty password for the next, and that a C-string seed equals its
 * bytes.
 */
#include "encryption/keys/PKCS5_PBKDF2_SHA1_RNG.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <openssl/evp.h>

namespace {

using Bytes = std::vector<BYTE>;

const Bytes kRngSeed = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80, 0x90, 0xA0,
                        0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x01, 0x02, 0x03, 0x04, 0x05};

Bytes Draw(CPKCS5_PBKDF2_SHA1_RNG& rng, std::size_t n)
{
    // The 0xEE prefill makes any byte the generator fails to write show up in a comparison.
    Bytes out(n, 0xEE);
    rng.GenerateBlock(out.data(), n);
    return out;
}

// PBKDF2-HMAC-SHA1 by OpenSSL, with the generator's salt and count.
Bytes Pbkdf2(const Bytes& password, std::size_t n)
{
    Bytes out(n);
    // Uses the class's own salt and count, so only the chaining of passwords is under test.
    const auto& salt = CPKCS5_PBKDF2_SHA1_RNG::kSalt;
    EXPECT_EQ(
        PKCS5_PBKDF2_HMAC_SHA1(reinterpret_cast<const char*>(password.data()), static_cast<int>(password.size()),
                               salt.data(), static_cast<int>(salt.size()),
                               static_cast<int>(CPKCS5_PBKDF2_SHA1_RNG::kIterations), static_cast<int>(n), out.data()),
        1);
    return out;
}

std::string Hex(const Bytes& b)
{
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    for (const BYTE v : b) {
        s += kDigits[v >> 4];
        s += kDigits[v & 15];
    }
    return s;
}

TEST(Pbkdf2Rng, MatchesRfc6070)
{
    struct Case {
        std::string password;
        std::string salt;
        unsigned int iterations;
        std::size_t length;
        const char* derived;
    };
    const Case cases[] = {
        {"password", "salt", 1, 20, "0c0420aeb2698345cf5eac70bf2d83c965ad8ee6"},
        {"password", "salt", 2, 20, "ea600e44311f192490414fa62d3027f05da0c066"},
        {"password", "salt", 4096, 20, "4b26e5f19ecd8cad1b1bff6b7839d8b12183b633"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 25,
         "3d2eec4fe41c849b80c8d83662c0e44a8b291a964cf2f07038"},
        {std::string("pass\0word", 9), std::string("sa\0lt", 5), 4096, 16, "56fa6aa75548099dcc37d7f03425e0c3"},
    };
    for (const Case& c : cases) {
        CPKCS5_PBKDF2_SHA1_RNG rng(reinterpret_cast<const BYTE*>(c.password.data()), c.password.size(),
                                   reinterpret_cast<const BYTE*>(c.salt.data()), c.salt.size(), c.iterations);
        EXPECT_EQ(Hex(Draw(rng, c.length)), c.derived) << c.password << " c=" << c.iterations;
    }
}

TEST(Pbkdf2Rng, EachRequestIsOneDerivationOverThePreviousOutput)
{
    CPKCS5_PBKDF2_SHA1_RNG rng(kRngSeed.data(), kRngSeed.size());
    const Bytes first = Draw(rng, 40);
    EXPECT_EQ(first, Pbkdf2(kRngSeed, 40));
    const Bytes second = Draw(rng, 7);
    // The whole 40-byte first output is the password of the second request, and its 7 bytes are
    // the password of the third.
    EXPECT_EQ(second, Pbkdf2(first, 7));
    EXPECT_EQ(Draw(rng, 1), Pbkdf2(second, 1));
    // The fixed salt is part of every user's keys.
    EXPECT_EQ(Hex(Bytes(CPKCS5_PBKDF2_SHA1_RNG::kSalt.begin(), CPKCS5_PBKDF2_SHA1_RNG::kSalt.end())), "564d4b31");
    EXPECT_EQ(CPKCS5_PBKDF2_SHA1_RNG::kIterations, 1000u);
}

TEST(Pbkdf2Rng, OutputDependsOnHowRequestsAreCut)
{
    CPKCS5_PBKDF2_SHA1_RNG fresh1(kRngSeed.data(), kRngSeed.size());
    CPKCS5_PBKDF2_SHA1_RNG fresh2(kRngSeed.data(), kRngSeed.size());
    const Bytes a = Draw(fresh1, 20);
    // A fresh generator over the same seed repeats its output.
    EXPECT_EQ(Draw(fresh2, 20), a);
    // The next request of the same size differs.
    const Bytes b = Draw(fresh1, 20);
    EXPECT_NE(b, a);

    // One request of 40 is not two of 20: its first block is the same, the
    // second is not.
    CPKCS5_PBKDF2_SHA1_RNG whole(kRngSeed.data(), kRngSeed.size());
    const Bytes forty = Draw(whole, 40);
    EXPECT_EQ(Bytes(forty.begin(), forty.begin() + 20), a);
    EXPECT_NE(Bytes(forty.begin() + 20, forty.end()), b);
}

TEST(Pbkdf2Rng, RequestIsItsBlocksDerivedApart)
{
    struct Case {
        const char* name;
        Bytes password;
        std::size_t size;
    };
    // 256 bytes: a 4096-bit key's request, its last block cut short.
    for (const Case& c : {Case{"seed", kRngSeed, 256}, Case{"empty password", {}, 45}}) {
        CPKCS5_PBKDF2_SHA1_RNG rng(c.password.data(), c.password.size());
        const Bytes whole = Draw(rng, c.size);
        Bytes apart(c.size, 0xEE);
        const std::size_t blocks = (c.size + 19) / 20;
        // Blocks are derived from last to first, so equality shows that no block depends on an
        // earlier one.
        for (std::size_t b = blocks; b-- > 0;) {
            const std::size_t offset = b * CPKCS5_PBKDF2_SHA1_RNG::kBlockSize;
            // The block index is b + 1 because PBKDF2 numbers its blocks from 1; an empty password
            // is passed as nullptr.
            CPKCS5_PBKDF2_SHA1_RNG::DeriveRequestBlock(
                c.password.empty() ? nullptr : c.password.data(), c.password.size(), static_cast<std::uint32_t>(b + 1),
                apart.data() + offset, std::min<std::size_t>(20, c.size - offset));
        }
        EXPECT_EQ(apart, whole) << c.name;
    }
}

TEST(Pbkdf2Rng, ZeroByteRequestEmptiesTheSeed)
{
    CPKCS5_PBKDF2_SHA1_RNG rng(kRngSeed.data(), kRngSeed.size());
    BYTE untouched = 0x33;
    // A zero-length request writes nothing, yet it still replaces the seed with its empty output.
    rng.GenerateBlock(&untouched, 0);
    EXPECT_EQ(untouched, 0x33);
    // The next request derives from an empty password.
    CPKCS5_PBKDF2_SHA1_RNG empty(nullptr, 0);
    const Bytes fromEmpty = Draw(empty, 24);
    EXPECT_EQ(Draw(rng, 24), fromEmpty);
    EXPECT_EQ(fromEmpty, Pbkdf2({}, 24));
}

TEST(Pbkdf2Rng, TextSeedIsTheTextsBytes)
{
    const std::string text =
        "Gr\xFC\xDF"
        "e";
    CPKCS5_PBKDF2_SHA1_RNG fromText(text.c_str());
    CPKCS5_PBKDF2_SHA1_RNG fromBytes(reinterpret_cast<const BYTE*>(text.data()), text.size());
    EXPECT_EQ(Draw(fromText, 33), Draw(fromBytes, 33));
}

}  // namespace
