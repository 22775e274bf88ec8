/*
 * Exercises CVmFcc, the container that holds one file key: importing a plain key blob, making a
 * fresh key and wrapping it under an RSA key into a CVmFileAceV1 entry, unwrapping it again,
 * wrapping another container's key, and translating data in place in whole units. The
 * FileKeyContainer fixture opens one provider per test in SetUp. RsaKey imports a private key per
 * password and size index into that provider. WrapRaw RSA-encrypts a hand-built message into an
 * entry, so the unwrap tests can feed malformed keys. Apart from the known-answer case, keys are
 * checked by comparing output between containers, not against fixed bytes.
 */
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"

#include "encryption/base/KeyBlobs.h"
#include "encryption/base/VmCryptHandle.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"

#include <gtest/gtest.h>

using namespace enctest;

namespace {

// Length Translate works on: lengths that are no whole multiple are expected to be refused, and
// each unit's cipher is expected to start afresh.
constexpr std::size_t kFccUnit = 512;
const std::string kOwner = "file key owner";
const std::string kStranger = "someone else";

// Turns each pair of hex digits into one byte; a lone last digit is ignored, since the loop needs
// both hex[0] and hex[1].
Bytes FromHex(const char* hex)
{
    Bytes out;
    for (; hex[0] && hex[1]; hex += 2) out.push_back(static_cast<BYTE>(std::stoi(std::string(hex, 2), nullptr, 16)));
    return out;
}

class FileKeyContainer : public testing::Test {
protected:
    void SetUp() override
    {
        // CRYPT_VERIFYCONTEXT gives a context without a persisted key container and CRYPT_SILENT
        // forbids any prompt; every test needs this provider, so a failure stops it here.
        ASSERT_TRUE(
            CryptAcquireContextW(m_provider.Out(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT));
    }

    // Imports the private key blob made for that password and size index; EXPECT rather than
    // ASSERT because the function returns a value, so a failed import leaves an empty handle and
    // later calls fail instead.
    CVmCryptKeyHandle RsaKey(const std::string& password, std::size_t sizeIndex)
    {
        const Bytes blob = PrivateKeyBlob(password, sizeIndex);
        CVmCryptKeyHandle key;
        EXPECT_TRUE(
            CryptImportKey(m_provider.Get(), blob.data(), static_cast<DWORD>(blob.size()), nullptr, 0, key.Out()));
        return key;
    }

    // A record of a file of that algorithm, as the reader leaves it.
    static CVmFileMetadata& Record(CVmFileMetadata& record, BYTE algorithm)
    {
        // Only the algorithm is set; the record is returned so it can be passed straight into
        // AcquireFileKey.
        record.SetAlgorithm(algorithm);
        return record;
    }

    // Wraps [length byte][key bytes] as a file key's entry would carry it.
    static void WrapRaw(HCRYPTKEY rsa, const Bytes& message, CVmFileAce& entry)
    {
        // The message is copied into the entry's buffer and encrypted in place there.
        std::copy(message.begin(), message.end(), entry.GetWrappedBuffer());
        DWORD size = static_cast<DWORD>(message.size());
        // With Final TRUE and no hash the call pads and encrypts; size goes in as the message
        // length and comes back as the ciphertext length, which must fit the 2048 given as buffer
        // length.
        ASSERT_TRUE(CryptEncrypt(rsa, nullptr, TRUE, 0, entry.GetWrappedBuffer(), &size, 2048));
        // SetWrappedSize refuses sizes above 2048, so a larger RSA output would fail here.
        ASSERT_EQ(entry.SetWrappedSize(size), S_OK);
    }

    CVmCryptProvHandle m_provider;
};

// The first cipher block of a unit is the block cipher of its first plain
// block, whatever unit it is.
TEST_F(FileKeyContainer, KnownAnswersAtTheStartOfEveryUnit)
{
    struct Case {
        ALG_ID alg;
        const char* key;
        const char* plain;
        const char* cipher;
    };
    const Case cases[] = {
        // FIPS-197 appendix C.3.
        {CALG_AES_256, "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
         "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        // NIST SP 800-67, three keys: "The qufc".
        {CALG_3DES, "0123456789abcdef23456789abcdef01456789abcdef0123", "5468652071756663", "a826fd8ce53b855f"},
    };
    // Each case imports the key as a plain key blob of its algorithm, then encrypts and decrypts
    // the same buffer.
    for (const Case& c : cases) {
        const Bytes key = FromHex(c.key);
        const Bytes plain = FromHex(c.plain);
        CPlainTextKeyBlob blob(c.alg);
        ASSERT_EQ(blob.SetKey(static_cast<DWORD>(key.size()), key.data()), S_OK);
        CVmFcc fcc(m_provider.Get(), nullptr);
        ASSERT_EQ(fcc.ImportFileKey(blob), S_OK);

        // Eight zero units with the test block planted in units 0 and 5 only: the same cipher at
        // both starts shows the first block does not depend on the unit's number.
        Bytes data(8 * kFccUnit, 0);
        std::copy(plain.begin(), plain.end(), data.begin());
        std::copy(plain.begin(), plain.end(), data.begin() + 5 * kFccUnit);
        ASSERT_EQ(fcc.Translate(data.data(), data.size(), true), S_OK);
        EXPECT_EQ(Hex(data.data(), plain.size()), c.cipher);
        EXPECT_EQ(Hex(data.data() + 5 * kFccUnit, plain.size()), c.cipher);

        // Translate with false must restore every byte, the zero units included.
        ASSERT_EQ(fcc.Translate(data.data(), data.size(), false), S_OK);
        Bytes expected(8 * kFccUnit, 0);
        std::copy(plain.begin(), plain.end(), expected.begin());
        std::copy(plain.begin(), plain.end(), expected.begin() + 5 * kFccUnit);
        EXPECT_EQ(data, expected);
    }
}

TEST_F(FileKeyContainer, NewFileKeyIsWrappedAsLongAsTheModulus)
{
    // Expected wrapped length for each login size index, the RSA output being as long as the
    // modulus.
    const std::size_t wrappedSizes[] = {128, 256, 512};
    for (std::size_t i = 0; i < kLoginSizes.size(); ++i) {
        CVmCryptKeyHandle rsa = RsaKey(kOwner, i);
        CVmFileMetadata record;
        Record(record, 1);
        CVmFileAceV1 entry;
        CVmFcc maker(m_provider.Get(), rsa.Get());
        // The entry is empty, so the container makes the key and writes its wrapped form into it;
        // opener below gets the filled entry and unwraps it instead.
        ASSERT_EQ(maker.AcquireFileKey(record, entry), S_OK);
        EXPECT_EQ(entry.GetWrappedSize(), wrappedSizes[i]) << kLoginSizes[i];

        // The same key unwrapped by another container translates alike.
        CVmFcc opener(m_provider.Get(), rsa.Get());
        ASSERT_EQ(opener.AcquireFileKey(record, entry), S_OK);
        // Equal ciphertext from both containers shows the unwrapped key is the one that was made.
        Bytes a = PatternBytes(4 * kFccUnit, 3);
        Bytes b = a;
        ASSERT_EQ(maker.Translate(a.data(), a.size(), true), S_OK);
        ASSERT_EQ(opener.Translate(b.data(), b.size(), true), S_OK);
        EXPECT_EQ(a, b);
    }
}

TEST_F(FileKeyContainer, KeyOfAnotherPasswordDoesNotUnwrap)
{
    CVmCryptKeyHandle owner = RsaKey(kOwner, 0);
    CVmCryptKeyHandle stranger = RsaKey(kStranger, 0);
    CVmFileMetadata record;
    CVmFileAceV1 entry;
    CVmFcc maker(m_provider.Get(), owner.Get());
    ASSERT_EQ(maker.AcquireFileKey(Record(record, 3), entry), S_OK);

    CVmFcc other(m_provider.Get(), stranger.Get());
    // Unwrapping under a different RSA key must fail, leave no file key, and make Translate fail
    // without touching the data.
    EXPECT_LT(other.AcquireFileKey(record, entry), 0);
    EXPECT_FALSE(other.HasFileKey());
    Bytes data(kFccUnit, 1);
    EXPECT_LT(other.Translate(data.data(), data.size(), true), 0);
    EXPECT_EQ(data, Bytes(kFccUnit, 1));
}

TEST_F(FileKeyContainer, UnwrappedKeyMustHaveTheAlgorithmsExactLength)
{
    CVmCryptKeyHandle rsa = RsaKey(kOwner, 0);
    struct Case {
        const char* name;
        BYTE algorithm;
        Bytes message;
        bool opens;
    };
    // Messages are [length byte][key bytes]: aes is 1 + 32 bytes, des 1 + 24. longLength claims 33
    // key bytes, shortMessage claims 32 but holds 31, trailing has an extra byte after the key;
    // algorithm 1 takes only 32 bytes and 3 only 24.
    Bytes aes(33, 0x11);
    aes[0] = 32;
    Bytes des(25, 0x22);
    des[0] = 24;
    Bytes longLength = aes;
    longLength[0] = 33;
    Bytes shortMessage(32, 0x11);
    shortMessage[0] = 32;
    Bytes trailing = aes;
    trailing.push_back(0);
    const Case cases[] = {
        {"AES key of 32 bytes", 1, aes, true},       {"3DES key of 24 bytes", 3, des, true},
        {"24 bytes for AES", 1, des, false},         {"32 bytes for 3DES", 3, aes, false},
        {"length byte 33", 1, longLength, false},    {"message shorter than its length byte", 1, shortMessage, false},
        {"bytes after the key", 1, trailing, false}, {"no length byte at all", 1, Bytes{}, false},
    };
    for (const Case& c : cases) {
        CVmFileMetadata record;
        CVmFileAceV1 entry;
        if (c.message.empty()) {
            // An entry whose wrapped data is no RSA message of this key.
            std::fill_n(entry.GetWrappedBuffer(), 128, BYTE{0x33});
            // 127 bytes, not the 128 that a wrapped message of this RSA key has.
            ASSERT_EQ(entry.SetWrappedSize(127), S_OK);
        } else {
            WrapRaw(rsa.Get(), c.message, entry);
        }
        CVmFcc fcc(m_provider.Get(), rsa.Get());
        const HRESULT hr = fcc.AcquireFileKey(Record(record, c.algorithm), entry);
        // Return code and HasFileKey must both agree with opens, so a refused key also leaves the
        // container without one.
        EXPECT_EQ(SUCCEEDED(hr), c.opens) << c.name << " " << std::hex << hr;
        EXPECT_EQ(fcc.HasFileKey(), c.opens) << c.name;
    }
}

TEST_F(FileKeyContainer, WrapsTheKeyOfAnotherContainerForItsOwnKey)
{
    CVmCryptKeyHandle owner = RsaKey(kOwner, 0);
    CVmCryptKeyHandle company = RsaKey(kStranger, 0);
    CVmFileMetadata record;
    Record(record, 1);
    CVmFileAceV1 first;
    CVmFcc holder(m_provider.Get(), owner.Get());
    ASSERT_EQ(holder.AcquireFileKey(record, first), S_OK);

    CVmFileAceV1 second;
    CVmFcc wrapper(m_provider.Get(), company.Get());
    // wrapper has no key of its own: it wraps holder's key under its own RSA key into second, 128
    // bytes for size index 0, and stays keyless.
    ASSERT_EQ(wrapper.WrapFileKey(record, second, holder), S_OK);
    EXPECT_EQ(second.GetWrappedSize(), 128u);
    EXPECT_FALSE(wrapper.HasFileKey());

    CVmFcc opener(m_provider.Get(), company.Get());
    ASSERT_EQ(opener.AcquireFileKey(record, second), S_OK);
    Bytes a = PatternBytes(kFccUnit, 5);
    Bytes b = a;
    ASSERT_EQ(holder.Translate(a.data(), a.size(), true), S_OK);
    ASSERT_EQ(opener.Translate(b.data(), b.size(), true), S_OK);
    EXPECT_EQ(a, b);

    // A container without a file key has nothing to give.
    CVmFcc empty(m_provider.Get(), owner.Get());
    CVmFileAceV1 third;
    // Wrapping from a keyless container returns E_FAIL and leaves the entry's wrapped size at 0.
    EXPECT_EQ(wrapper.WrapFileKey(record, third, empty), E_FAIL);
    EXPECT_EQ(third.GetWrappedSize(), 0u);
}

TEST_F(FileKeyContainer, Wrapped3DesKeyOfAKeyBlock)
{
    CVmCryptKeyHandle rsa = RsaKey(kOwner, 0);
    Bytes message(25, 0x44);
    message[0] = 24;
    CVmFileAceV1 carrier;
    WrapRaw(rsa.Get(), message, carrier);
    CVmFcc fcc(m_provider.Get(), rsa.Get());
    // Takes raw wrapped bytes rather than an entry and accepts only a 24-byte key.
    EXPECT_EQ(fcc.ImportWrapped3DesKey(carrier.GetWrappedData(), carrier.GetWrappedSize()), S_OK);
    EXPECT_TRUE(fcc.HasFileKey());

    Bytes aes(33, 0x44);
    aes[0] = 32;
    WrapRaw(rsa.Get(), aes, carrier);
    // A 32-byte key is refused, and the key imported just before is gone afterwards, so a failed
    // import leaves the container empty.
    EXPECT_LT(fcc.ImportWrapped3DesKey(carrier.GetWrappedData(), carrier.GetWrappedSize()), 0);
    EXPECT_FALSE(fcc.HasFileKey());
}

TEST_F(FileKeyContainer, TranslateTakesWholeUnitsOnly)
{
    CVmCryptKeyHandle rsa = RsaKey(kOwner, 0);
    CVmFileMetadata record;
    CVmFileAceV1 entry;
    CVmFcc fcc(m_provider.Get(), rsa.Get());
    ASSERT_EQ(fcc.AcquireFileKey(Record(record, 1), entry), S_OK);
    Bytes data(kFccUnit + 16, 7);
    // kFccUnit + 16 is no whole number of units: E_INVALIDARG and the buffer unchanged; a length
    // of 0 succeeds and translates nothing.
    EXPECT_EQ(fcc.Translate(data.data(), data.size(), true), E_INVALIDARG);
    EXPECT_EQ(data, Bytes(kFccUnit + 16, 7));
    EXPECT_EQ(fcc.Translate(data.data(), 0, true), S_OK);
    EXPECT_EQ(data, Bytes(kFccUnit + 16, 7));
}

}  // namespace
