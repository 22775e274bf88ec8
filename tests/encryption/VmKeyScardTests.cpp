// covers CVmKey::InitializeScard and, with a card present, the mobile
// engine's card key (CPvMobileAutoVaultionEngine::Initialize), against
// SoftHSM tokens.
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"
#include "KeyTestSupport.h"

#include "encryption/base/VmAlgorithmTable.h"
#include "encryption/engine/PvMobileAutoVaultionEngine.h"
#include "encryption/keys/VmKey.h"
#include "tests/support/TestScratchFolder.h"
#include "tests/support/TestSoftToken.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace enctest;

namespace {

// CKA_ID values that tie a certificate to a private key object on the token. The RSA and EC pairs
// use different values.
const Bytes kRsaId = {0x01, 0xA1};
const Bytes kEcId = {0x01, 0xEC};
// A 32-byte file key that the card key wraps and then unwraps.
const Bytes kCardFileKey = Bytes(32, 0x5A);

// What a card can hold, made once per program: RSA key generation is slow.
struct CardMaterial {
    vmtest::TestEvpKey rsaKey = vmtest::TestSoftToken::NewRsaKey(2048);
    vmtest::TestEvpKey ecKey = vmtest::TestSoftToken::NewEcKey();
    Bytes rsaCert = vmtest::TestSoftToken::SelfSigned(rsaKey.get(), "card holder");
    Bytes ecCert = vmtest::TestSoftToken::SelfSigned(ecKey.get(), "card holder EC");
};

const CardMaterial& Material()
{
    // A function-local static, built on the first call and shared by every test in the program, so
    // the keys and certificates are made only once.
    static const CardMaterial material;
    return material;
}

// The identifier of the card's RSA key: the certificate's thumbprint in the
// tagged form, kind byte 3 and length 0.
CVmKeyId CardKeyId() { return CVmKeyId(3, 0, vmtest::TestSoftToken::Sha1(Material().rsaCert).data()); }

// Each test gets its own token and algorithm table, and fills the token itself through FillCard or
// by hand.
class ScardKey : public testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(m_algorithms.Initialize(), S_OK); }

    // The EC certificate first (with a key of the same CKA_ID, so a walk
    // that did not skip it would try that key), then the RSA certificate.
    void FillCard(bool withRsaKey = true)
    {
        // The token is set up under the label "card" before any object is added.
        m_token.InitToken("card");
        m_token.AddCertificate(Material().ecCert, kEcId);
        m_token.AddCertificate(Material().rsaCert, kRsaId);
        if (withRsaKey) m_token.AddRsaPrivateKey(Material().rsaKey.get(), kRsaId);
        m_token.CloseSession();
    }

    vmtest::TestSoftToken m_token;
    CVmAlgorithmTable m_algorithms;
};

TEST_F(ScardKey, TakesTheFirstRsaCertificateWhoseKeyOpens)
{
    FillCard();
    TestLog log;
    CVmKey key(m_algorithms);
    // VM_KEY_KIND_MOBILE shows up in the log as key type=4.
    ASSERT_EQ(key.InitializeScard(VM_KEY_KIND_MOBILE), S_OK);
    const std::string text = log.Take();

    EXPECT_TRUE(key.IsInitialized());
    EXPECT_EQ(key.GetKind(), VM_KEY_KIND_MOBILE);
    EXPECT_EQ(key.GetLength(), 2048u);
    EXPECT_EQ(key.GetKeyId(), CardKeyId());
    // 27 bytes is the tagged form: kind byte 3, length 0 and the certificate's SHA-1.
    EXPECT_EQ(key.GetKeyId().GetSize(), 27);
    // Opening the card key asks for the PIN exactly once.
    EXPECT_EQ(m_token.PinRequests(), 1);

    // Wrapped with the certificate's key, unwrapped on the card.
    EXPECT_EQ(UnwrapWith(key, WrapWith(key, kCardFileKey)), kCardFileKey);

    EXPECT_NE(text.find("== CVmKey::InitializeScard() - key type=4 ==\n"), std::string::npos) << text;
    EXPECT_NE(text.find("   CVmKey::InitializeScard() - key ID='"), std::string::npos) << text;
    EXPECT_NE(text.find("', length=2048\n"), std::string::npos) << text;
    EXPECT_NE(text.find("== CVmKey::InitializeScard() : 0x0 ==\n"), std::string::npos) << text;
    // The EC certificate was skipped, not tried.
    EXPECT_EQ(text.find("CryptAcquireCertificatePrivateKey()"), std::string::npos) << text;
    EXPECT_EQ(text.find("ERROR"), std::string::npos) << text;
    // The user PIN text must never reach the log.
    EXPECT_EQ(text.find(vmtest::TestSoftToken::kUserPin), std::string::npos);
}

TEST_F(ScardKey, FailuresLeaveAResetKeyAndSayWhy)
{
    struct Case {
        const char* name;
        enum { NoCard, EcOnly, NoRsaKey, WrongPin } card;
        HRESULT result;
        std::vector<std::string> lines;
    };
    // Even the no-card case sets up a token; a token with no certificates is reported as
    // SCARD_E_NO_SMARTCARD. An EC-only card fails with NTE_BAD_KEY without trying any key. An RSA
    // certificate without its key, or a wrong PIN, fails in CryptAcquireCertificatePrivateKey, and
    // that failure is logged before the final line.
    const Case cases[] = {
        {"no card",
         Case::NoCard,
         MakeHResult(SCARD_E_NO_SMARTCARD),
         {"CVmKey::InitializeScard() - smart card provider initialization failed : 0x8010000c"}},
        {"only an EC certificate",
         Case::EcOnly,
         MakeHResult(NTE_BAD_KEY),
         {"CVmKey::InitializeScard() - failed to get key length : 0x80090003"}},
        {"RSA certificate without its key",
         Case::NoRsaKey,
         MakeHResult(NTE_BAD_KEY),
         {"   CVmKey::InitializeScard() - CryptAcquireCertificatePrivateKey() : 0x8009000d",
          "CVmKey::InitializeScard() - failed to get key length : 0x80090003"}},
        {"wrong PIN",
         Case::WrongPin,
         MakeHResult(SCARD_W_WRONG_CHV),
         {"   CVmKey::InitializeScard() - CryptAcquireCertificatePrivateKey() : 0x8010006b",
          "CVmKey::InitializeScard() - failed to get key length : 0x8010006b"}},
    };
    for (const Case& c : cases) {
        vmtest::TestSoftToken token;
        token.InitToken("card");
        if (c.card != Case::NoCard) token.AddCertificate(Material().ecCert, kEcId);
        if (c.card == Case::NoRsaKey || c.card == Case::WrongPin) {
            token.AddCertificate(Material().rsaCert, kRsaId);
        }
        if (c.card == Case::WrongPin) token.AddRsaPrivateKey(Material().rsaKey.get(), kRsaId);
        token.CloseSession();
        const std::string wrongPin = "wrong-1234";
        // Makes the token's PIN prompt get the wrong PIN, so the key acquisition fails with
        // SCARD_W_WRONG_CHV.
        if (c.card == Case::WrongPin) token.AnswerPin(wrongPin);

        CVmKey key(m_algorithms);
        HRESULT hr = S_OK;
        std::string text;
        {
            TestLog log;
            hr = key.InitializeScard(VM_KEY_KIND_MOBILE);
            text = log.Take();
        }
        EXPECT_EQ(hr, c.result) << c.name;
        EXPECT_FALSE(key.IsInitialized()) << c.name;
        EXPECT_EQ(key.GetKind(), VM_KEY_KIND_NONE) << c.name;
        EXPECT_EQ(key.GetKeyId().GetSize(), 0) << c.name;
        for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << c.name << "\n" << text;
        // The wrong PIN must not show up in the log either.
        EXPECT_EQ(text.find(wrongPin), std::string::npos) << c.name;
        // At most one PIN request, so a refused PIN is not asked for again.
        EXPECT_LE(token.PinRequests(), 1) << c.name;
    }
}

TEST_F(ScardKey, EngineEncryptsForTheCardKeyAndOnlyTheCardOpensTheFile)
{
    FillCard();
    const Bytes plain = PatternBytes(7000, 3);
    vmtest::TestScratchFolder folder("scard-file");
    const std::string path = folder / "card.bin";
    WriteFileBytes(path, plain);
    // The file work below runs with a sector size of 512 for as long as this scope lasts.
    SectorSizeScope sectors(512);
    {
        TestLog log;
        CPvMobileAutoVaultionEngine engine;
        ASSERT_EQ(engine.Initialize(), S_OK);
        const std::string text = log.Take();
        EXPECT_NE(text.find("   CPvMobileAutoVaultionEngine::Initialize() - smart card available=1\n"),
                  std::string::npos)
            << text;
        ASSERT_TRUE(engine.IsSmartCardAvailable());
        ASSERT_NE(engine.GetDefaultEngineKey(), nullptr);
        EXPECT_EQ(engine.GetDefaultEngineKey()->GetKeyId(), CardKeyId());

        // A new file gets the card key's entry; the engine opens it again
        // through the card.
        ASSERT_EQ(engine.EncryptFile(Wide(path), VAULTION_TYPE_MOBILE), S_OK);
        EXPECT_NE(ReadFileBytes(path), plain);
        VaultionType state = 0;
        VaultionType access = 0;
        ASSERT_EQ(engine.GetFileVaultionState(Wide(path), state, access), S_OK);
        EXPECT_EQ(state, VAULTION_TYPE_MOBILE);
        EXPECT_EQ(access, VAULTION_TYPE_MOBILE);
        engine.Uninitialize();
    }
    {
        // Without the card, the owner's password keys do not open it.
        const vmtest::ScopedEnv noCard("VM_PKCS11_MODULE", "/nonexistent/pkcs11-module.so");
        CPvMobileAutoVaultionEngine engine;
        ASSERT_EQ(engine.Initialize(), S_OK);
        EXPECT_FALSE(engine.IsSmartCardAvailable());
        // The owner's password key at 2048 bits is cached. The file carries only the card key's
        // entry, so decryption still fails and the file stays encrypted.
        AddCachedMobileKeys(engine, OwnerPassword(), {k2048});
        EXPECT_TRUE(FAILED(engine.DecryptFile(Wide(path))));
        EXPECT_NE(ReadFileBytes(path), plain);
        engine.Uninitialize();
    }
    // With the variable restored, a new engine finds the card again and decrypts the file back to
    // the original bytes.
    CPvMobileAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    ASSERT_EQ(engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
    engine.Uninitialize();
}

}  // namespace
