// covers the smart-card provider: SmartCardToken, CryptCertContext,
// CryptCardRsaKey and the card branches of CryptContext, against SoftHSM.
#include "CryptTestSupport.h"

#include "tests/support/TestSoftToken.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <string>

using namespace crypttest;

namespace {

constexpr const wchar_t* kCardProvider = L"Card Vendor CSP";

const Bytes kRsaId = {0x45, 0x01};
const Bytes kEcId = {0x45, 0x02};

// A card context, released when the holder goes.
class CardContext {
public:
    explicit CardContext(DWORD flags = 0)
    {
        m_ok = CryptAcquireContextW(&m_h, nullptr, kCardProvider, PROV_RSA_FULL, flags) != FALSE;
        m_error = m_ok ? 0 : GetLastError();
    }
    ~CardContext()
    {
        if (m_h) CryptReleaseContext(m_h, 0);
    }
    CardContext(const CardContext&) = delete;
    CardContext& operator=(const CardContext&) = delete;
    bool Ok() const { return m_ok; }
    DWORD Error() const { return m_error; }
    HCRYPTPROV Get() const { return m_h; }

private:
    HCRYPTPROV m_h = nullptr;
    bool m_ok = false;
    DWORD m_error = 0;
};

HCERTSTORE OpenStore(HCRYPTPROV prov)
{
    HCERTSTORE store = nullptr;
    DWORD size = sizeof store;
    EXPECT_TRUE(CryptGetProvParam(prov, PP_USER_CERTSTORE, reinterpret_cast<BYTE*>(&store), &size, 0))
        << std::hex << GetLastError();
    return store;
}

Bytes Thumbprint(PCCERT_CONTEXT cert)
{
    Bytes hash(2048);
    DWORD size = static_cast<DWORD>(hash.size());
    EXPECT_TRUE(CertGetCertificateContextProperty(cert, CERT_HASH_PROP_ID, hash.data(), &size));
    hash.resize(size);
    return hash;
}

// The context of the certificate whose public key algorithm is `oid`; the
// caller frees it.
PCCERT_CONTEXT FindByAlgorithm(HCERTSTORE store, const char* oid)
{
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        if (std::strcmp(cert->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId, oid) == 0) return cert;
    }
    return nullptr;
}

class SmartCard : public testing::Test {
protected:
    // Opens the RSA certificate's private key on a context of its own, as a
    // start of the program does; 0, or the error it failed with.
    DWORD OpenCardKey(DWORD flags = 0)
    {
        CardContext card(flags);
        if (!card.Ok()) return card.Error();
        const HCERTSTORE store = OpenStore(card.Get());
        PCCERT_CONTEXT rsa = FindByAlgorithm(store, szOID_RSA_RSA);
        EXPECT_NE(rsa, nullptr);
        HCRYPTPROV certProv = nullptr;
        const bool opened = CryptAcquireCertificatePrivateKey(rsa, 0, nullptr, &certProv, nullptr, nullptr) != FALSE;
        const DWORD error = opened ? 0 : GetLastError();
        if (opened) CryptReleaseContext(certProv, 0);
        CertFreeCertificateContext(rsa);
        CertCloseStore(store, 0);
        return error;
    }

    // One card: an EC certificate with its EC key, and an RSA certificate
    // with its RSA key.
    void FillCard()
    {
        m_token.InitToken("card one");
        m_token.AddCertificate(m_ecCert, kEcId);
        m_token.AddCertificate(m_rsaCert, kRsaId);
        m_token.AddRsaPrivateKey(m_rsaKey.get(), kRsaId);
        m_token.CloseSession();
    }

    vmtest::TestSoftToken m_token;
    vmtest::TestEvpKey m_rsaKey = vmtest::TestSoftToken::NewRsaKey(2048);
    vmtest::TestEvpKey m_ecKey = vmtest::TestSoftToken::NewEcKey();
    Bytes m_rsaCert = vmtest::TestSoftToken::SelfSigned(m_rsaKey.get(), "card holder");
    Bytes m_ecCert = vmtest::TestSoftToken::SelfSigned(m_ecKey.get(), "card holder EC");
};

TEST_F(SmartCard, TokensWithoutKeysAreNoCard)
{
    // An empty token: neither keys nor certificates.
    m_token.InitToken("empty");
    m_token.CloseSession();
    CardContext none;
    EXPECT_FALSE(none.Ok());
    EXPECT_EQ(none.Error(), SCARD_E_NO_SMARTCARD);
    EXPECT_EQ(m_token.PinRequests(), 0);

    // Beside it a card: that one is taken, whichever slot comes first.
    FillCard();
    CardContext card;
    ASSERT_TRUE(card.Ok()) << std::hex << card.Error();
    const HCERTSTORE store = OpenStore(card.Get());
    PCCERT_CONTEXT first = CertEnumCertificatesInStore(store, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_TRUE(CertFreeCertificateContext(first));
    EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG));
    EXPECT_EQ(m_token.PinRequests(), 0);  // listing needs no login
}

TEST_F(SmartCard, AcquisitionRefusals)
{
    FillCard();
    struct Case {
        const char* what;
        const wchar_t* container;
        DWORD type;
        DWORD flags;
        DWORD error;
    };
    const Case cases[] = {
        {"AES type", nullptr, PROV_RSA_AES, 0, NTE_PROV_TYPE_NO_MATCH},
        {"named container", L"mine", PROV_RSA_FULL, 0, NTE_BAD_KEYSET},
        {"unknown flag", nullptr, PROV_RSA_FULL, 0x8, NTE_BAD_FLAGS},
    };
    for (const Case& c : cases) {
        HCRYPTPROV prov = nullptr;
        EXPECT_FALSE(CryptAcquireContextW(&prov, c.container, kCardProvider, c.type, c.flags)) << c.what;
        EXPECT_EQ(GetLastError(), c.error) << c.what;
    }
    const vmtest::ScopedEnv missing("VM_PKCS11_MODULE", "/nonexistent/pkcs11-module.so");
    CardContext noModule;
    EXPECT_EQ(noModule.Error(), NTE_PROV_DLL_NOT_FOUND);

    // A software context has no certificate store.
    Provider software;
    HCERTSTORE store = nullptr;
    DWORD size = sizeof store;
    EXPECT_FALSE(CryptGetProvParam(software.Get(), PP_USER_CERTSTORE, reinterpret_cast<BYTE*>(&store), &size, 0));
    EXPECT_EQ(GetLastError(), NTE_BAD_TYPE);
}

TEST_F(SmartCard, CertificateStoreListsTheCardsCertificates)
{
    FillCard();
    CardContext card;
    ASSERT_TRUE(card.Ok()) << std::hex << card.Error();

    // A size query first, as CryptoAPI allows.
    DWORD size = 0;
    ASSERT_TRUE(CryptGetProvParam(card.Get(), PP_USER_CERTSTORE, nullptr, &size, 0));
    EXPECT_EQ(size, sizeof(HCERTSTORE));
    const HCERTSTORE store = OpenStore(card.Get());

    std::set<std::string> seen;
    PCCERT_CONTEXT cert = nullptr;
    while ((cert = CertEnumCertificatesInStore(store, cert)) != nullptr) {
        const std::string oid = cert->pCertInfo->SubjectPublicKeyInfo.Algorithm.pszObjId;
        seen.insert(oid);
        const Bytes der(cert->pbCertEncoded, cert->pbCertEncoded + cert->cbCertEncoded);
        EXPECT_EQ(der, oid == szOID_RSA_RSA ? m_rsaCert : m_ecCert);
        EXPECT_EQ(Thumbprint(cert), vmtest::TestSoftToken::Sha1(der));
        EXPECT_EQ(cert->hCertStore, store);
    }
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    EXPECT_EQ(seen, (std::set<std::string>{szOID_RSA_RSA, "1.2.840.10045.2.1"}));

    // A context outlives its store; a freed one is refused.
    PCCERT_CONTEXT kept = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG));
    EXPECT_EQ(Thumbprint(kept).size(), 20u);
    EXPECT_TRUE(CertFreeCertificateContext(kept));
    EXPECT_FALSE(CertFreeCertificateContext(kept));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_FALSE(CertCloseStore(store, 0));
}

TEST_F(SmartCard, CertificateKeyUnwrapsOnTheCard)
{
    FillCard();
    CardContext card;
    ASSERT_TRUE(card.Ok());
    const HCERTSTORE store = OpenStore(card.Get());

    // The EC certificate has no RSA key; the PIN is asked once for both.
    PCCERT_CONTEXT ec = FindByAlgorithm(store, "1.2.840.10045.2.1");
    ASSERT_NE(ec, nullptr);
    HCRYPTPROV certProv = nullptr;
    EXPECT_FALSE(CryptAcquireCertificatePrivateKey(ec, 0, nullptr, &certProv, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    EXPECT_TRUE(CertFreeCertificateContext(ec));

    PCCERT_CONTEXT rsa = FindByAlgorithm(store, szOID_RSA_RSA);
    ASSERT_NE(rsa, nullptr);
    DWORD keySpec = 0;
    BOOL callerFree = FALSE;
    ASSERT_TRUE(CryptAcquireCertificatePrivateKey(rsa, 0, nullptr, &certProv, &keySpec, &callerFree))
        << std::hex << GetLastError();
    EXPECT_EQ(keySpec, AT_KEYEXCHANGE);
    EXPECT_TRUE(callerFree);
    EXPECT_EQ(m_token.PinRequests(), 1);
    EXPECT_TRUE(CertFreeCertificateContext(rsa));
    EXPECT_TRUE(CertCloseStore(store, CERT_CLOSE_STORE_FORCE_FLAG));

    Key signature;
    EXPECT_FALSE(CryptGetUserKey(certProv, AT_SIGNATURE, signature.Out()));
    EXPECT_EQ(GetLastError(), NTE_NO_KEY);
    Key key;
    ASSERT_TRUE(CryptGetUserKey(certProv, AT_KEYEXCHANGE, key.Out()));
    // The key stays usable after its context is released.
    EXPECT_TRUE(CryptReleaseContext(certProv, 0));
    BYTE bits[4] = {};
    DWORD size = sizeof bits;
    ASSERT_TRUE(CryptGetKeyParam(key.Get(), KP_KEYLEN, bits, &size, 0));
    EXPECT_EQ(Le32(bits), 2048u);

    // Wrapped by the stand-in with the certificate's key, least significant
    // byte first; OpenSSL with the key pair reads it.
    const Bytes secret = {0x20, 1, 2, 3, 4, 5, 6, 7, 8, 9};
    Bytes buffer(2048, 0);
    std::copy(secret.begin(), secret.end(), buffer.begin());
    DWORD length = static_cast<DWORD>(secret.size());
    ASSERT_TRUE(CryptEncrypt(key.Get(), nullptr, TRUE, 0, buffer.data(), &length, 2048));
    ASSERT_EQ(length, 256u);
    Bytes plain;
    ASSERT_TRUE(EvpDecrypt(m_rsaKey.get(), Reversed(Bytes(buffer.begin(), buffer.begin() + length)), plain));
    EXPECT_EQ(plain, secret);

    // Unwrapped on the card, from what OpenSSL wrapped.
    Bytes wrapped = Reversed(EvpEncrypt(m_rsaKey.get(), secret));
    DWORD wrappedLength = static_cast<DWORD>(wrapped.size());
    ASSERT_TRUE(CryptDecrypt(key.Get(), nullptr, TRUE, 0, wrapped.data(), &wrappedLength))
        << std::hex << GetLastError();
    EXPECT_EQ(Bytes(wrapped.begin(), wrapped.begin() + wrappedLength), secret);

    // Damaged data does not unwrap; the private key never leaves the card.
    Bytes damaged = Reversed(EvpEncrypt(m_rsaKey.get(), secret));
    damaged[0] ^= 0x55;
    DWORD damagedLength = static_cast<DWORD>(damaged.size());
    EXPECT_FALSE(CryptDecrypt(key.Get(), nullptr, TRUE, 0, damaged.data(), &damagedLength));
    EXPECT_EQ(GetLastError(), NTE_BAD_DATA);
    DWORD blobSize = 0;
    EXPECT_FALSE(CryptExportKey(key.Get(), nullptr, PRIVATEKEYBLOB, 0, nullptr, &blobSize));
}

TEST_F(SmartCard, PinRefusalsCostTheCardOneTry)
{
    FillCard();
    struct Case {
        const char* what;
        std::string answer;
        DWORD flags;
        DWORD error;
        int requests;
    };
    const Case cases[] = {
        {"wrong PIN", "0000", 0, SCARD_W_WRONG_CHV, 1},
        {"cancelled", "", 0, SCARD_W_CANCELLED_BY_USER, 1},
        {"silent context", vmtest::TestSoftToken::kUserPin, CRYPT_SILENT, NTE_SILENT_CONTEXT, 0},
    };
    for (const Case& c : cases) {
        m_token.AnswerPin(c.answer);
        const int before = m_token.PinRequests();
        CardContext card(c.flags);
        ASSERT_TRUE(card.Ok()) << c.what;
        const HCERTSTORE store = OpenStore(card.Get());
        PCCERT_CONTEXT rsa = FindByAlgorithm(store, szOID_RSA_RSA);
        ASSERT_NE(rsa, nullptr);
        // Asked twice on one context: the card is tried once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            HCRYPTPROV certProv = nullptr;
            EXPECT_FALSE(CryptAcquireCertificatePrivateKey(rsa, 0, nullptr, &certProv, nullptr, nullptr)) << c.what;
            EXPECT_EQ(GetLastError(), c.error) << c.what;
        }
        EXPECT_EQ(m_token.PinRequests() - before, c.requests) << c.what;
        CertFreeCertificateContext(rsa);
        CertCloseStore(store, 0);
    }

    // The right PIN still opens the key: the wrong ones did not lock the card.
    m_token.AnswerPin(vmtest::TestSoftToken::kUserPin);
    CardContext card;
    const HCERTSTORE store = OpenStore(card.Get());
    PCCERT_CONTEXT rsa = FindByAlgorithm(store, szOID_RSA_RSA);
    HCRYPTPROV certProv = nullptr;
    EXPECT_TRUE(CryptAcquireCertificatePrivateKey(rsa, 0, nullptr, &certProv, nullptr, nullptr));
    CryptReleaseContext(certProv, 0);
    CertFreeCertificateContext(rsa);
    CertCloseStore(store, 0);
}

TEST_F(SmartCard, APromptThatCannotAskHereCostsNothingAndIsNotKept)
{
    FillCard();
    for (const CK_FLAGS flags : {CK_FLAGS{0}, CK_FLAGS{CKF_PROTECTED_AUTHENTICATION_PATH}}) {
        const bool pinPad = flags != 0;
        m_token.AddTokenFlags(flags, vmtest::TestSoftToken::kUserPin);
        m_token.AnswerNobodyToAsk();
        const int before = m_token.PinRequests();
        CardContext card;
        ASSERT_TRUE(card.Ok());
        const HCERTSTORE store = OpenStore(card.Get());
        PCCERT_CONTEXT rsa = FindByAlgorithm(store, szOID_RSA_RSA);
        ASSERT_NE(rsa, nullptr);
        HCRYPTPROV certProv = nullptr;
        // A reader's own pad takes the PIN unannounced; a typed PIN waits
        // for a look-up that can ask, on the same card.
        EXPECT_EQ(CryptAcquireCertificatePrivateKey(rsa, 0, nullptr, &certProv, nullptr, nullptr) != FALSE, pinPad);
        if (!pinPad) {
            EXPECT_EQ(GetLastError(), SCARD_W_CARD_NOT_AUTHENTICATED);
            m_token.AnswerPin(vmtest::TestSoftToken::kUserPin);
            EXPECT_TRUE(CryptAcquireCertificatePrivateKey(rsa, 0, nullptr, &certProv, nullptr, nullptr))
                << std::hex << GetLastError();
        }
        EXPECT_EQ(m_token.PinRequests() - before, pinPad ? 1 : 2) << pinPad;
        CryptReleaseContext(certProv, 0);
        CertFreeCertificateContext(rsa);
        CertCloseStore(store, 0);
    }
}

TEST_F(SmartCard, ThePromptHearsTheCardsLabelAndTriesAndALockedPinIsNotAsked)
{
    FillCard();
    const vmplat::crypt::SmartCardPinRequest& asked = m_token.LastRequest();
    m_token.AnswerPin("0000");
    EXPECT_EQ(OpenCardKey(), SCARD_W_WRONG_CHV);
    EXPECT_EQ(asked.tokenLabel, "card one");
    EXPECT_FALSE(asked.countLow);
    EXPECT_FALSE(asked.finalTry);
    EXPECT_FALSE(asked.pinPad);
    // SoftHSM itself counts the wrong PIN, and forgets it at the right one.
    m_token.AnswerPin(vmtest::TestSoftToken::kUserPin);
    EXPECT_EQ(OpenCardKey(), 0u);
    EXPECT_TRUE(asked.countLow);
    EXPECT_EQ(OpenCardKey(), 0u);
    EXPECT_FALSE(asked.countLow);

    // The states SoftHSM never reaches, added by the module in front of it.
    struct Case {
        const char* what;
        CK_FLAGS flags;
        const char* padPin;  // typed on the reader's pad
        std::string answer;  // of the prompt; empty: Cancel
        DWORD contextFlags;
        DWORD error;
        int requests;
    };
    const CK_FLAGS kPad = CKF_PROTECTED_AUTHENTICATION_PATH;
    const Case cases[] = {
        {"final try", CKF_USER_PIN_COUNT_LOW | CKF_USER_PIN_FINAL_TRY, nullptr, vmtest::TestSoftToken::kUserPin, 0, 0,
         1},
        {"locked", CKF_USER_PIN_LOCKED, nullptr, vmtest::TestSoftToken::kUserPin, 0, SCARD_W_CHV_BLOCKED, 0},
        {"locked, silent", CKF_USER_PIN_LOCKED, nullptr, vmtest::TestSoftToken::kUserPin, CRYPT_SILENT,
         SCARD_W_CHV_BLOCKED, 0},
        // The prompt only tells: a PIN it gave would not open the card.
        {"PIN pad", kPad, vmtest::TestSoftToken::kUserPin, "not the PIN", 0, 0, 1},
        {"PIN pad, notice cancelled", kPad, vmtest::TestSoftToken::kUserPin, "", 0, SCARD_W_CANCELLED_BY_USER, 1},
        {"PIN pad, cancelled on the pad", kPad, nullptr, "not the PIN", 0, SCARD_W_CANCELLED_BY_USER, 1},
        {"PIN pad, silent", kPad, vmtest::TestSoftToken::kUserPin, "", CRYPT_SILENT, 0, 0},
    };
    for (const Case& c : cases) {
        m_token.AddTokenFlags(c.flags, c.padPin);
        m_token.AnswerPin(c.answer);
        const int before = m_token.PinRequests();
        EXPECT_EQ(OpenCardKey(c.contextFlags), c.error) << c.what;
        EXPECT_EQ(m_token.PinRequests() - before, c.requests) << c.what;
        if (c.requests == 0) continue;
        EXPECT_EQ(asked.tokenLabel, "card one") << c.what;
        EXPECT_EQ(asked.finalTry, (c.flags & CKF_USER_PIN_FINAL_TRY) != 0) << c.what;
        EXPECT_EQ(asked.countLow, (c.flags & CKF_USER_PIN_COUNT_LOW) != 0) << c.what;
        EXPECT_EQ(asked.pinPad, (c.flags & kPad) != 0) << c.what;
    }
}

}  // namespace
