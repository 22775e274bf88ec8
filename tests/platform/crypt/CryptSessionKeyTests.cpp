// covers CryptSessionKey with its plain-text blobs (CryptImportKey, CryptExportKey) and CryptKeyApi.
#include "CryptTestSupport.h"

#include <bitset>

using namespace crypttest;

namespace {

// The AES-256 key of the FIPS-197 example, whose ciphertext the first test checks.
const Bytes kFipsKey = FromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
// The TDEA example of NIST SP 800-67: its ECB result is the first CBC block.
const Bytes kDesKey = FromHex("0123456789abcdef23456789abcdef01456789abcdef0123");

class SessionKeyTest : public ::testing::Test {
protected:
    // Imports a plain-text blob into m_key and returns the handle, which m_key still owns;
    // CRYPT_EXPORTABLE is the default so that tests can export the key back.
    HCRYPTKEY Import(ALG_ID alg, const Bytes& keyBytes, DWORD flags = CRYPT_EXPORTABLE)
    {
        const Bytes blob = PlainTextBlob(alg, keyBytes);
        EXPECT_TRUE(
            CryptImportKey(m_prov.Get(), blob.data(), static_cast<DWORD>(blob.size()), nullptr, flags, m_key.Out()))
            << std::hex << GetLastError();
        return m_key.Get();
    }

    // Encrypts in place as one call that is not final.
    Bytes Encrypt(Bytes data)
    {
        // The buffer length equals the data length, so only whole blocks fit and there is no room
        // for padding.
        DWORD len = static_cast<DWORD>(data.size());
        EXPECT_TRUE(CryptEncrypt(m_key.Get(), nullptr, FALSE, 0, data.data(), &len, len)) << std::hex << GetLastError();
        return data;
    }

    // Decrypts in place as one call that is not final, so no padding is stripped.
    Bytes Decrypt(Bytes data)
    {
        DWORD len = static_cast<DWORD>(data.size());
        EXPECT_TRUE(CryptDecrypt(m_key.Get(), nullptr, FALSE, 0, data.data(), &len)) << std::hex << GetLastError();
        return data;
    }

    // What the unit cipher does after every unit: a final call on scratch
    // bytes, whose result does not matter, restarts the chain.
    void RestartEncrypt()
    {
        BYTE scratch[32] = {};
        // 16 bytes in a 32-byte buffer leave room for a final call to add a whole padding block:
        // 16 + 16 = 32.
        DWORD len = 16;
        CryptEncrypt(m_key.Get(), nullptr, TRUE, 0, scratch, &len, sizeof scratch);
    }
    void RestartDecrypt()
    {
        BYTE scratch[32] = {};
        // A final decrypt of 32 zero bytes; its failure is ignored, because only the restart of
        // the chain matters.
        DWORD len = 32;
        CryptDecrypt(m_key.Get(), nullptr, TRUE, 0, scratch, &len);
    }

    Provider m_prov;
    Key m_key;
};

TEST_F(SessionKeyTest, Aes256MatchesFips197)
{
    Import(CALG_AES_256, kFipsKey);
    const Bytes plain = FromHex("00112233445566778899aabbccddeeff");
    const Bytes cipher = Encrypt(plain);
    EXPECT_EQ(ToHex(cipher), "8ea2b7ca516745bfeafc49904b496089");
    // Both chains go back to the start, so the Decrypt below begins from the same vector the
    // Encrypt did.
    RestartEncrypt();
    RestartDecrypt();
    EXPECT_EQ(Decrypt(cipher), plain);
}

TEST_F(SessionKeyTest, TripleDesKnownAnswer)
{
    Import(CALG_3DES, kDesKey);
    // 24 bytes, which is three 8-byte 3DES blocks.
    const Bytes plain(reinterpret_cast<const BYTE*>("The qufck brown fox jump"),
                      reinterpret_cast<const BYTE*>("The qufck brown fox jump") + 24);
    const Bytes cipher = Encrypt(plain);
    EXPECT_EQ(ToHex(cipher), "a826fd8ce53b855f854b649a0a3903c970d563820afe8b35");
    RestartEncrypt();
    RestartDecrypt();
    EXPECT_EQ(Decrypt(cipher), plain);
}

TEST_F(SessionKeyTest, CallsThatAreNotFinalContinueTheChainAndFinalRestartsIt)
{
    Import(CALG_AES_256, kFipsKey);
    // AES-256-CBC of 64 zero bytes under the zero vector, in one piece.
    const std::string whole =
        "f29000b62a499fd0a9f39a6add2e7780d4e96925c0bfcffb52f8a187ee77"
        "4aab36136fa7a598be1ae8bf0edf8ce52a9a6092902f811799312266d3a17c512ebc";
    // Calls that are not final carry the chain on, so the two 32-byte halves equal one 64-byte
    // encryption.
    const Bytes first = Encrypt(Bytes(32, 0));
    const Bytes second = Encrypt(Bytes(32, 0));
    EXPECT_EQ(ToHex(first) + ToHex(second), whole);

    // After the restart two identical units encrypt identically.
    RestartEncrypt();
    // After the restart the chain gives the same 32 bytes as the very first call.
    EXPECT_EQ(Encrypt(Bytes(32, 0)), first);
    RestartEncrypt();
    EXPECT_EQ(Encrypt(Bytes(32, 0)), first);

    // Decrypting unit by unit with the restart between them gives the plain
    // units back, although the scratch call itself fails its padding check.
    RestartEncrypt();
    Bytes unit = Encrypt(Bytes(32, 0x5A));
    // RestartEncrypt here and RestartDecrypt next put both directions back at the start before
    // each unit is decrypted.
    RestartEncrypt();
    RestartDecrypt();
    EXPECT_EQ(Decrypt(unit), Bytes(32, 0x5A));
    RestartDecrypt();
    EXPECT_EQ(Decrypt(unit), Bytes(32, 0x5A));
}

TEST_F(SessionKeyTest, FinalCallsPadAndStrip)
{
    Import(CALG_AES_256, kFipsKey);
    Bytes data(32, 0);
    // 20 bytes of data, so a final call pads up to the next multiple of 16, which is 32.
    for (BYTE i = 0; i < 20; ++i) data[i] = i;

    // Too small a buffer: the needed size, nothing touched.
    DWORD len = 20;
    // 31 is short of 32: the call sets ERROR_MORE_DATA, puts the needed size in len and leaves
    // data[20] zero.
    EXPECT_FALSE(CryptEncrypt(m_key.Get(), nullptr, TRUE, 0, data.data(), &len, 31));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(len, 32u);
    EXPECT_EQ(data[20], 0);

    len = 20;
    ASSERT_TRUE(CryptEncrypt(m_key.Get(), nullptr, TRUE, 0, data.data(), &len, 32));
    EXPECT_EQ(len, 32u);
    // The final decrypt strips the 12 padding bytes, which leaves len at 20.
    ASSERT_TRUE(CryptDecrypt(m_key.Get(), nullptr, TRUE, 0, data.data(), &len));
    EXPECT_EQ(len, 20u);
    for (BYTE i = 0; i < 20; ++i) EXPECT_EQ(data[i], i);

    // Whole blocks only when not final.
    len = 20;
    // 20 is not a multiple of 16, so a call that is not final refuses it in both directions.
    EXPECT_FALSE(CryptEncrypt(m_key.Get(), nullptr, FALSE, 0, data.data(), &len, 32));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    len = 20;
    EXPECT_FALSE(CryptDecrypt(m_key.Get(), nullptr, FALSE, 0, data.data(), &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);

    // Broken padding is refused, and the chain is restarted all the same.
    Bytes block = FromHex("00112233445566778899aabbccddeeff");
    const Bytes cipher = Encrypt(block);
    RestartEncrypt();
    Bytes garbage(16, 0x77);
    len = 16;
    EXPECT_FALSE(CryptDecrypt(m_key.Get(), nullptr, TRUE, 0, garbage.data(), &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // If the failed final call had left the chain moved on, this ciphertext would not decrypt to
    // block.
    EXPECT_EQ(Decrypt(cipher), block);
}

struct GenCase {
    ALG_ID alg;
    DWORD flags;
    // Length of the key in the plain-text blob, in bytes.
    DWORD keyBytes;
    // What KP_KEYLEN reports, in bits.
    DWORD reportedBits;
};

// Lets gtest name each case by its algorithm id and flags, in hex.
void PrintTo(const GenCase& c, std::ostream* os) { *os << std::hex << c.alg << " flags " << c.flags; }

class SessionKeyGen : public ::testing::TestWithParam<GenCase> {};

TEST_P(SessionKeyGen, MakesExportableKeysOfTheAlgorithmsLength)
{
    const GenCase& c = GetParam();
    Provider prov;
    Key key;
    ASSERT_TRUE(CryptGenKey(prov.Get(), c.alg, c.flags, key.Out())) << std::hex << GetLastError();
    const DWORD mode = CRYPT_MODE_CBC;
    // Sets CBC, which the KP_MODE read below must return.
    EXPECT_TRUE(CryptSetKeyParam(key.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&mode), 0));

    BYTE dword[4];
    DWORD len = sizeof dword;
    ASSERT_TRUE(CryptGetKeyParam(key.Get(), KP_KEYLEN, dword, &len, 0));
    EXPECT_EQ(Le32(dword), c.reportedBits);
    ASSERT_TRUE(CryptGetKeyParam(key.Get(), KP_MODE, dword, &len, 0));
    EXPECT_EQ(Le32(dword), CRYPT_MODE_CBC);

    const Bytes blob = ExportBlob(key.Get(), nullptr, PLAINTEXTKEYBLOB);
    ASSERT_EQ(blob.size(), 12 + c.keyBytes);
    // The expected header: type, version 2, reserved zero, then the algorithm id little-endian.
    EXPECT_EQ(ToHex(Bytes(blob.begin(), blob.begin() + 8)),
              ToHex(Bytes{PLAINTEXTKEYBLOB, 2, 0, 0, static_cast<BYTE>(c.alg), static_cast<BYTE>(c.alg >> 8), 0, 0}));
    // The key length field sits at offset 8, and the key bytes follow from offset 12.
    EXPECT_EQ(Le32(&blob[8]), c.keyBytes);
    if (c.alg == CALG_3DES) {
        // Each 3DES key byte must have an odd number of set bits, that is odd parity.
        for (DWORD i = 12; i < blob.size(); ++i) EXPECT_EQ(std::bitset<8>(blob[i]).count() % 2, 1u) << i;
    }
    // Two keys differ.
    Key other;
    ASSERT_TRUE(CryptGenKey(prov.Get(), c.alg, c.flags, other.Out()));
    EXPECT_NE(ExportBlob(other.Get(), nullptr, PLAINTEXTKEYBLOB), blob);
}

// The upper 16 bits of the flags give a length: 0x0100 = 256 for AES, and 0x00A8 = 168 for 3DES,
// which still yields a 24-byte key reported as 192 bits. The low bit is CRYPT_EXPORTABLE.
INSTANTIATE_TEST_SUITE_P(Algorithms, SessionKeyGen,
                         ::testing::Values(GenCase{CALG_AES_256, 0x01000001u, 32, 256},
                                           GenCase{CALG_AES_256, CRYPT_EXPORTABLE, 32, 256},
                                           GenCase{CALG_3DES, 0x00A80001u, 24, 192},
                                           GenCase{CALG_3DES, CRYPT_EXPORTABLE, 24, 192}));

TEST(SessionKeyGenRefusal, WrongLengthsModesAndFlags)
{
    Provider prov;
    Key key;
    // 128 bits is not the length of an AES-256 key.
    EXPECT_FALSE(CryptGenKey(prov.Get(), CALG_AES_256, (128u << 16) | CRYPT_EXPORTABLE, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    // Flag 0x2 with no length bits is refused as a bad flag.
    EXPECT_FALSE(CryptGenKey(prov.Get(), CALG_AES_256, 0x2, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_FLAGS);
    EXPECT_FALSE(CryptGenKey(prov.Get(), 0x6801 /* RC4 */, 0, key.Out()));
    EXPECT_EQ(GetLastError(), NTE_BAD_ALGID);

    // Flags 0 mean the default length without CRYPT_EXPORTABLE.
    ASSERT_TRUE(CryptGenKey(prov.Get(), CALG_AES_256, 0, key.Out()));
    const DWORD ecb = 2;
    // Only CBC is accepted; mode 2 is refused with NTE_BAD_DATA.
    EXPECT_FALSE(CryptSetKeyParam(key.Get(), KP_MODE, reinterpret_cast<const BYTE*>(&ecb), 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    // Not exportable: the key stays inside.
    DWORD len = 0;
    EXPECT_FALSE(CryptExportKey(key.Get(), nullptr, PLAINTEXTKEYBLOB, 0, nullptr, &len));
    EXPECT_EQ(GetLastError(), NTE_BAD_KEY_STATE);
}

struct PlainCase {
    const char* what;
    ALG_ID alg;
    Bytes key;
};

void PrintTo(const PlainCase& c, std::ostream* os) { *os << c.what; }

// Joins the fixture's m_prov, m_key and Import with a test parameter.
class PlainTextRoundTrip : public SessionKeyTest, public ::testing::WithParamInterface<PlainCase> {};

TEST_P(PlainTextRoundTrip, ExportGivesTheImportedBlobBack)
{
    const PlainCase& c = GetParam();
    const Bytes blob = PlainTextBlob(c.alg, c.key);
    Import(c.alg, c.key);
    EXPECT_EQ(ExportBlob(m_key.Get(), nullptr, PLAINTEXTKEYBLOB), blob);

    DWORD len = 0;
    // A null buffer asks only for the size.
    ASSERT_TRUE(CryptExportKey(m_key.Get(), nullptr, PLAINTEXTKEYBLOB, 0, nullptr, &len));
    EXPECT_EQ(len, blob.size());
    // One byte short: the call fails with ERROR_MORE_DATA and still reports the whole size.
    Bytes small(len - 1);
    len = static_cast<DWORD>(small.size());
    EXPECT_FALSE(CryptExportKey(m_key.Get(), nullptr, PLAINTEXTKEYBLOB, 0, small.data(), &len));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MORE_DATA));
    EXPECT_EQ(len, blob.size());
}

INSTANTIATE_TEST_SUITE_P(Keys, PlainTextRoundTrip,
                         ::testing::Values(PlainCase{"aes", CALG_AES_256, kFipsKey},
                                           PlainCase{"des", CALG_3DES, kDesKey}),
                         [](const auto& param) { return std::string(param.param.what); });

TEST(PlainTextImport, RefusesBadBlobs)
{
    Provider prov;
    struct Case {
        const char* what;
        Bytes blob;
        DWORD error;
    };
    Bytes wrongVersion = PlainTextBlob(CALG_AES_256, kFipsKey);
    wrongVersion[1] = 3;
    Bytes longerThanBlob = PlainTextBlob(CALG_AES_256, kFipsKey);
    // The length field claims 40 bytes while only 32 follow.
    longerThanBlob[8] = 40;
    Bytes headerOnly = PlainTextBlob(CALG_AES_256, kFipsKey);
    // With 8 bytes, not even the length field remains.
    headerOnly.resize(8);
    // Each case expects its own error code and no handle.
    const Case cases[] = {
        {"short AES key", PlainTextBlob(CALG_AES_256, Bytes(31, 1)), NTE_BAD_DATA},
        {"AES length for 3DES", PlainTextBlob(CALG_3DES, kFipsKey), NTE_BAD_DATA},
        {"length past the blob", longerThanBlob, NTE_BAD_DATA},
        {"header only", headerOnly, NTE_BAD_DATA},
        {"version", wrongVersion, NTE_BAD_VER},
        {"algorithm", PlainTextBlob(0x6801, Bytes(16, 1)), NTE_BAD_ALGID},
    };
    for (const Case& c : cases) {
        Key key;
        EXPECT_FALSE(
            CryptImportKey(prov.Get(), c.blob.data(), static_cast<DWORD>(c.blob.size()), nullptr, 0, key.Out()))
            << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
        EXPECT_EQ(key.Get(), nullptr) << c.what;
    }
}

}  // namespace
