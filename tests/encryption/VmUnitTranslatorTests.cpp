/*
 * Checks CVmUnitTranslator against OpenSSL and zlib. Each unit of kUnitSize bytes must be AES-256
 * or 3DES CBC from a zero vector with no padding, and no unit may depend on its neighbours or on
 * where it sits. Spreading a buffer over several lanes must give the same bytes as one lane. The
 * lanes' sums must join into the CRC-32 of the whole buffer. Keys of the wrong length, a missing
 * key and lengths that are not whole units must be refused.
 */
#include "FileTranslationTestSupport.h"

#include "encryption/trailer/VmUnitTranslator.h"

#include "platform/crypt/OpenSslHandles.h"

#include <gtest/gtest.h>

#include <zlib.h>

using namespace enctest;

namespace {

constexpr std::size_t kUnit = CVmUnitTranslator::kUnitSize;

// Counts up from `first`, one byte per position, wrapping past 0xFF, so each test gets a fixed key
// from a size and a start byte.
Bytes Key(std::size_t size, BYTE first)
{
    Bytes key(size);
    for (std::size_t i = 0; i < size; ++i) key[i] = static_cast<BYTE>(first + i);
    return key;
}

// The format, unit by unit: CBC from a zero vector, no padding, each unit
// on its own.
Bytes ReferenceUnits(BYTE algorithm, const Bytes& key, Bytes data, bool encrypt)
{
    // Any algorithm other than kAlgorithmAes256 is checked as 3DES, so only these two ids may
    // reach this helper.
    const EVP_CIPHER* cipher =
        algorithm == CVmUnitTranslator::kAlgorithmAes256 ? EVP_aes_256_cbc() : EVP_des_ede3_cbc();
    // Sixteen zero bytes cover AES's 16-byte vector; 3DES reads only the first eight.
    const BYTE zero[16] = {};
    // A fresh context for every unit restarts the chain at the zero vector. `data` must hold whole
    // units, or the last update would read past its end.
    for (std::size_t offset = 0; offset < data.size(); offset += kUnit) {
        vmplat::crypt::EvpCipherCtxPtr ctx(EVP_CIPHER_CTX_new());
        int written = 0;
        EXPECT_EQ(EVP_CipherInit_ex(ctx.get(), cipher, nullptr, key.data(), zero, encrypt ? 1 : 0), 1);
        // With padding off, the update writes out every whole block in place, so no final call is
        // made and the output length equals the input.
        EVP_CIPHER_CTX_set_padding(ctx.get(), 0);
        EXPECT_EQ(
            EVP_CipherUpdate(ctx.get(), data.data() + offset, &written, data.data() + offset, static_cast<int>(kUnit)),
            1);
    }
    return data;
}

TEST(VmUnitTranslator, EveryUnitIsCbcFromAZeroVectorWithoutPadding)
{
    for (const BYTE algorithm : {CVmUnitTranslator::kAlgorithmAes256, CVmUnitTranslator::kAlgorithm3Des}) {
        // AES-256 takes a 32-byte key and 3DES a 24-byte one, the only lengths SetKey accepts (see
        // RefusesWhatItCannotTranslate).
        const Bytes key = Key(algorithm == CVmUnitTranslator::kAlgorithmAes256 ? 32 : 24, 0x11);
        for (const unsigned lanes : {1u, 3u}) {
            CVmUnitTranslator cipher(lanes);
            ASSERT_EQ(cipher.SetKey(algorithm, key.data(), static_cast<DWORD>(key.size())), S_OK);
            // Unit counts from 1 up to 200, including the three around 64, cover single units,
            // several units and many units for each lane count.
            for (const std::size_t units : {1u, 2u, 63u, 64u, 65u, 130u, 200u}) {
                const Bytes plain = PatternBytes(units * kUnit, static_cast<unsigned>(units));
                const Bytes expected = ReferenceUnits(algorithm, key, plain, true);
                Bytes data = plain;
                ASSERT_EQ(cipher.Translate(data.data(), data.size(), true), S_OK);
                EXPECT_EQ(data, expected) << int(algorithm) << " lanes " << lanes << " units " << units;
                // Decrypting the translator's output with the reference must give the plain bytes
                // back, so both directions agree with OpenSSL and not only with each other.
                EXPECT_EQ(ReferenceUnits(algorithm, key, data, false), plain);
                ASSERT_EQ(cipher.Translate(data.data(), data.size(), false), S_OK);
                EXPECT_EQ(data, plain) << int(algorithm) << " lanes " << lanes << " units " << units;
            }
        }
    }
}

// The lanes' sums joined are the CRC-32 of the whole buffer: of the cipher
// text after an encryption or decryption, of the bytes as given when only
// summing; summing changes nothing.
TEST(VmUnitTranslator, LaneSumsJoinToTheChecksumOfTheWhole)
{
    const Bytes key = Key(32, 0x21);
    for (const unsigned lanes : {1u, 4u}) {
        CVmUnitTranslator cipher(lanes);
        ASSERT_EQ(cipher.SetKey(CVmUnitTranslator::kAlgorithmAes256, key.data(), 32), S_OK);
        for (const std::size_t units : {1u, 64u, 130u, 257u}) {
            SCOPED_TRACE("lanes " + std::to_string(lanes) + " units " + std::to_string(units));
            const Bytes plain = PatternBytes(units * kUnit, static_cast<unsigned>(units) + 7);
            // Starts zlib's crc32 from 0, the CRC of nothing, so the result is the plain CRC-32 of
            // the bytes.
            const auto zlibCrc = [](const Bytes& bytes) {
                return static_cast<DWORD>(::crc32(0, bytes.data(), static_cast<uInt>(bytes.size())));
            };
            DWORD sum = 0;
            // Summing alone reads `plain` as given and writes only `sum`.
            ASSERT_EQ(cipher.Checksum(plain.data(), plain.size(), sum), S_OK);
            EXPECT_EQ(sum, zlibCrc(plain));
            Bytes data = plain;
            // After encryption the sum is of the cipher text the call leaves in `data`.
            ASSERT_EQ(cipher.Translate(data.data(), data.size(), true, &sum), S_OK);
            EXPECT_EQ(sum, zlibCrc(data));
            EXPECT_NE(data, plain);
            ASSERT_EQ(cipher.Translate(data.data(), data.size(), false, &sum), S_OK);
            EXPECT_EQ(data, plain);
            // After decryption the sum matches the plain text the call leaves behind, not the
            // cipher text it was given.
            EXPECT_EQ(sum, zlibCrc(plain));
        }
    }
    // Starting `sum` at 1 shows that an empty buffer writes 0, the CRC of nothing, and does not
    // leave the value alone.
    DWORD sum = 1;
    EXPECT_EQ(CVmUnitTranslator(2).Checksum(nullptr, 0, sum), S_OK);
    EXPECT_EQ(sum, 0u);
    // A null pointer with a non-zero length is refused rather than read.
    EXPECT_EQ(CVmUnitTranslator(2).Checksum(nullptr, kUnit + 1, sum), E_INVALIDARG);
}

TEST(VmUnitTranslator, SpreadOverLanesGivesTheBytesOfOneLane)
{
    // 4 MiB and one unit: lanes get uneven shares.
    const Bytes plain = PatternBytes(0x400000 + kUnit, 1);
    for (const BYTE algorithm : {CVmUnitTranslator::kAlgorithmAes256, CVmUnitTranslator::kAlgorithm3Des}) {
        const Bytes key = Key(algorithm == CVmUnitTranslator::kAlgorithmAes256 ? 32 : 24, 0x40);
        CVmUnitTranslator single(1);
        // Seven lanes against one, so the uneven split of 4 MiB plus one unit is compared with the
        // plain unit-by-unit result.
        CVmUnitTranslator many(7);
        ASSERT_EQ(single.SetKey(algorithm, key.data(), static_cast<DWORD>(key.size())), S_OK);
        ASSERT_EQ(many.SetKey(algorithm, key.data(), static_cast<DWORD>(key.size())), S_OK);

        Bytes one = plain;
        Bytes spread = plain;
        ASSERT_EQ(single.Translate(one.data(), one.size(), true), S_OK);
        ASSERT_EQ(many.Translate(spread.data(), spread.size(), true), S_OK);
        EXPECT_EQ(one, spread) << int(algorithm);
        EXPECT_NE(one, plain);

        // Small buffers stay on the caller's lane; the bytes are the same.
        Bytes small(plain.begin(), plain.begin() + 3 * kUnit);
        ASSERT_EQ(many.Translate(small.data(), small.size(), true), S_OK);
        // Units are independent, so three units encrypted alone must equal the first three units
        // of the whole buffer's cipher text.
        EXPECT_TRUE(std::equal(small.begin(), small.end(), one.begin())) << int(algorithm);

        ASSERT_EQ(many.Translate(spread.data(), spread.size(), false), S_OK);
        EXPECT_EQ(spread, plain) << int(algorithm);
    }
}

// Units 2 and 6 hold the same bytes and units 0 and 1 are both zeros, so equal cipher text shows
// that a unit's output depends only on its bytes and the key, not on its position.
TEST(VmUnitTranslator, EveryUnitStartsFromTheZeroVector)
{
    const Bytes key = Key(32, 0);
    CVmUnitTranslator cipher(3);
    ASSERT_EQ(cipher.SetKey(CVmUnitTranslator::kAlgorithmAes256, key.data(), 32), S_OK);
    Bytes data(8 * kUnit, 0);
    Bytes unit = PatternBytes(kUnit, 9);
    std::copy(unit.begin(), unit.end(), data.begin() + 2 * kUnit);
    std::copy(unit.begin(), unit.end(), data.begin() + 6 * kUnit);
    ASSERT_EQ(cipher.Translate(data.data(), data.size(), true), S_OK);
    EXPECT_TRUE(std::equal(data.begin() + 2 * kUnit, data.begin() + 3 * kUnit, data.begin() + 6 * kUnit));
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + kUnit, data.begin() + kUnit));
}

TEST(VmUnitTranslator, RefusesWhatItCannotTranslate)
{
    const Bytes key = Key(32, 0);
    CVmUnitTranslator cipher(2);
    Bytes data(kUnit, 1);
    // Without SetKey, Translate fails with E_FAIL before touching the buffer.
    EXPECT_EQ(cipher.Translate(data.data(), data.size(), true), E_FAIL);  // no key yet
    // A key length that does not match the algorithm is refused for either algorithm.
    EXPECT_EQ(cipher.SetKey(CVmUnitTranslator::kAlgorithmAes256, key.data(), 24), E_INVALIDARG);
    EXPECT_EQ(cipher.SetKey(CVmUnitTranslator::kAlgorithm3Des, key.data(), 32), E_INVALIDARG);
    ASSERT_EQ(cipher.SetKey(CVmUnitTranslator::kAlgorithmAes256, key.data(), 32), S_OK);

    // One unit and 16 bytes is not a whole number of units: it is refused and the buffer stays as
    // it was.
    Bytes odd(kUnit + 16, 1);
    EXPECT_EQ(cipher.Translate(odd.data(), odd.size(), true), E_INVALIDARG);
    EXPECT_EQ(odd, Bytes(kUnit + 16, 1));
    // A zero length succeeds and changes nothing.
    EXPECT_EQ(cipher.Translate(data.data(), 0, true), S_OK);
    EXPECT_EQ(data, Bytes(kUnit, 1));
}

}  // namespace
