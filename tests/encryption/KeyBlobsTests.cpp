/*
 * Pins the byte layout of CPlainTextKeyBlob and CSimpleKeyBlob to CryptoAPI's PLAINTEXTKEYBLOB and
 * SIMPLEBLOB formats. Both begin with an 8-byte BLOBHEADER: blob type, version 2, two reserved
 * zero bytes and the little-endian ALG_ID. The plain-text blob then holds a 4-byte key length and
 * a 32-byte key area; the simple blob holds a 4-byte algorithm id and a 2048-byte area.
 * GetBlobSize counts the 12 header bytes plus the current key length.
 */
#include "encryption/base/KeyBlobs.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace {

// Copies n bytes into a vector so regions compare with EXPECT_EQ and print on failure.
std::vector<BYTE> Head(const BYTE* p, std::size_t n) { return {p, p + n}; }

TEST(PlainTextKeyBlob, IsCryptoApisPlainTextLayout)
{
    CPlainTextKeyBlob blob(CALG_AES_256);
    EXPECT_EQ(Head(blob.Data(), 12), (std::vector<BYTE>{8, 2, 0, 0, 0x10, 0x66, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(Head(blob.Data() + 12, 32), std::vector<BYTE>(32, 0));
    EXPECT_EQ(blob.GetBlobSize(), 12u);

    std::array<BYTE, 32> aes{};
    aes.fill(0xA5);
    ASSERT_EQ(blob.SetKey(32, aes.data()), S_OK);
    // 12 header bytes plus the 32-byte key give 44.
    EXPECT_EQ(blob.GetBlobSize(), 44u);
    EXPECT_EQ(Head(blob.Data() + 8, 4), (std::vector<BYTE>{32, 0, 0, 0}));
    EXPECT_EQ(Head(blob.Data() + 12, 32), std::vector<BYTE>(32, 0xA5));

    // A shorter key clears the rest of the area.
    CPlainTextKeyBlob des(CALG_3DES);
    // The 32-byte key is written first so the shorter one must overwrite its tail: after the
    // 24-byte key the size is 12 + 24 = 36, and bytes 36 to 43 must read as zero again.
    ASSERT_EQ(des.SetKey(32, aes.data()), S_OK);
    const std::array<BYTE, 24> desKey{1, 2, 3};
    ASSERT_EQ(des.SetKey(24, desKey.data()), S_OK);
    EXPECT_EQ(des.GetBlobSize(), 36u);
    EXPECT_EQ(Head(des.Data() + 4, 2), (std::vector<BYTE>{0x03, 0x66}));
    EXPECT_EQ(Head(des.Data() + 36, 8), std::vector<BYTE>(8, 0));

    std::array<BYTE, 32> out{};
    DWORD length = 0;
    ASSERT_EQ(des.GetKey(length, out.data()), S_OK);
    EXPECT_EQ(length, 24u);
    EXPECT_EQ(Head(out.data(), 24), Head(desKey.data(), 24));
}

TEST(PlainTextKeyBlob, KeysThatDoNotFitAreRefused)
{
    CPlainTextKeyBlob blob(CALG_AES_256);
    const std::array<BYTE, 33> tooLong{};
    // 33 bytes exceed the 32-byte area, so nothing is written and the size stays 12.
    EXPECT_EQ(blob.SetKey(33, tooLong.data()), E_INVALIDARG);
    EXPECT_EQ(blob.GetBlobSize(), 12u);

    // A length in the image beyond the key area is never copied out.
    blob.Data()[8] = 33;
    std::array<BYTE, 32> out{};
    DWORD length = 7;
    EXPECT_EQ(blob.GetKey(length, out.data()), E_FAIL);
    EXPECT_EQ(length, 7u);
}

TEST(SimpleKeyBlob, IsCryptoApisSimpleLayout)
{
    CSimpleKeyBlob blob(CALG_3DES);
    // 2060 is the 12 header bytes plus the 2048-byte key area.
    static_assert(CSimpleKeyBlob::kSize == 2060);
    EXPECT_EQ(CSimpleKeyBlob::GetKeyAreaSize(), 2048u);
    EXPECT_EQ(Head(blob.Data(), 12), (std::vector<BYTE>{1, 2, 0, 0, 0x03, 0x66, 0, 0, 0x00, 0xA4, 0, 0}));
    EXPECT_EQ(blob.KeyArea(), blob.Data() + 12);
    EXPECT_EQ(Head(blob.KeyArea(), 2048), std::vector<BYTE>(2048, 0));
}

}  // namespace
