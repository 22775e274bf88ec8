// A software smart card for one test: SoftHSM tokens in a folder of the
// test's own (SOFTHSM2_CONF names their configuration), named to the
// smart-card provider through VM_PKCS11_MODULE, so that the machine's own
// PKCS#11 configuration plays no part; and the PIN prompt, answering with a
// PIN the test chooses and counting how often it was asked. Certificates and
// keys are made with OpenSSL and put on the token through PKCS#11 itself.
#pragma once

#include "platform/crypt/Pkcs11Module.h"
#include "platform/crypt/SmartCardPinPrompt.h"
#include "platform/crypt/WinCrypt.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

#ifndef VM_SOFTHSM_MODULE
#error "the test program needs VM_SOFTHSM_MODULE, the path of SoftHSM's PKCS#11 module"
#endif

namespace vmtest {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TestEvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

class TestSoftToken {
public:
    static constexpr const char* kUserPin = "2468-card";
    static constexpr const char* kSoPin = "13579-so";

    TestSoftToken()
    {
        const std::string config = m_folder / "softhsm2.conf";
        std::filesystem::create_directory(m_folder / "tokens");
        std::ofstream(config) << "directories.tokendir = " << (m_folder / "tokens") << "\n"
                              << "objectstore.backend = file\nlog.level = ERROR\nslots.removable = false\n";
        m_config = std::make_unique<ScopedEnv>("SOFTHSM2_CONF", config.c_str());
        vmplat::crypt::SetSmartCardPinPrompt([this](const std::string&, vmplat::crypt::SecureBytes& pin) -> DWORD {
            ++m_pinRequests;
            if (m_answer.empty()) return SCARD_W_CANCELLED_BY_USER;
            pin.assign(m_answer.begin(), m_answer.end());
            return 0;
        });
    }
    ~TestSoftToken()
    {
        CloseSession();
        vmplat::crypt::SetSmartCardPinPrompt(nullptr);
    }
    TestSoftToken(const TestSoftToken&) = delete;
    TestSoftToken& operator=(const TestSoftToken&) = delete;

    // What the prompt answers; empty: the user cancels.
    void AnswerPin(std::string pin) { m_answer = std::move(pin); }
    int PinRequests() const { return m_pinRequests; }

    // A new token with that label, which the calls below fill. The module is
    // loaded afresh, so that SoftHSM offers a free slot for it.
    void InitToken(const std::string& label)
    {
        CloseSession();
        m_module.reset();
        ASSERT_EQ(vmplat::crypt::Pkcs11Module::Load(m_module), 0u);
        CK_FUNCTION_LIST& f = m_module->Functions();
        CK_ULONG count = 0;
        ASSERT_EQ(f.C_GetSlotList(CK_TRUE, nullptr, &count), CKR_OK);
        std::vector<CK_SLOT_ID> slots(count);
        ASSERT_EQ(f.C_GetSlotList(CK_TRUE, slots.data(), &count), CKR_OK);
        CK_SLOT_ID free = 0;
        bool found = false;
        for (CK_ULONG i = 0; i < count && !found; ++i) {
            CK_TOKEN_INFO info{};
            ASSERT_EQ(f.C_GetTokenInfo(slots[i], &info), CKR_OK);
            found = (info.flags & CKF_TOKEN_INITIALIZED) == 0;
            if (found) free = slots[i];
        }
        ASSERT_TRUE(found) << "no free SoftHSM slot";
        CK_UTF8CHAR padded[32];
        std::fill(std::begin(padded), std::end(padded), ' ');
        std::copy(label.begin(), label.begin() + std::min<std::size_t>(label.size(), 32), padded);
        ASSERT_EQ(f.C_InitToken(free, Utf8(kSoPin), std::char_traits<char>::length(kSoPin), padded), CKR_OK);
        ASSERT_EQ(f.C_OpenSession(free, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &m_session), CKR_OK);
        ASSERT_EQ(f.C_Login(m_session, CKU_SO, Utf8(kSoPin), std::char_traits<char>::length(kSoPin)), CKR_OK);
        ASSERT_EQ(f.C_InitPIN(m_session, Utf8(kUserPin), std::char_traits<char>::length(kUserPin)), CKR_OK);
        ASSERT_EQ(f.C_Logout(m_session), CKR_OK);
        ASSERT_EQ(f.C_Login(m_session, CKU_USER, Utf8(kUserPin), std::char_traits<char>::length(kUserPin)), CKR_OK);
        m_open = true;
    }

    // Ends the filling: the token is logged out, so the provider has to ask
    // for the PIN.
    void CloseSession()
    {
        if (!m_open) return;
        m_module->Functions().C_Logout(m_session);
        m_module->Functions().C_CloseSession(m_session);
        m_open = false;
    }

    void AddCertificate(const std::vector<BYTE>& der, const std::vector<BYTE>& id)
    {
        ASSERT_TRUE(m_open);
        const BYTE* p = der.data();
        X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
        ASSERT_NE(x509, nullptr);
        unsigned char* subject = nullptr;
        const int subjectSize = i2d_X509_NAME(X509_get_subject_name(x509), &subject);
        X509_free(x509);
        ASSERT_GT(subjectSize, 0);
        CK_OBJECT_CLASS objectClass = CKO_CERTIFICATE;
        CK_CERTIFICATE_TYPE type = CKC_X_509;
        CK_BBOOL yes = CK_TRUE;
        CK_BBOOL no = CK_FALSE;
        std::vector<BYTE> value = der;
        std::vector<BYTE> idCopy = id;
        CK_ATTRIBUTE attributes[] = {
            {CKA_CLASS, &objectClass, sizeof objectClass},
            {CKA_CERTIFICATE_TYPE, &type, sizeof type},
            {CKA_TOKEN, &yes, sizeof yes},
            {CKA_PRIVATE, &no, sizeof no},
            {CKA_ID, idCopy.data(), idCopy.size()},
            {CKA_SUBJECT, subject, static_cast<CK_ULONG>(subjectSize)},
            {CKA_VALUE, value.data(), value.size()},
        };
        CK_OBJECT_HANDLE object = 0;
        const CK_RV rv = m_module->Functions().C_CreateObject(m_session, attributes, std::size(attributes), &object);
        OPENSSL_free(subject);
        ASSERT_EQ(rv, CKR_OK);
    }

    // The private half of an RSA key, private and not extractable, as a
    // card keeps it.
    void AddRsaPrivateKey(EVP_PKEY* key, const std::vector<BYTE>& id)
    {
        ASSERT_TRUE(m_open);
        const char* params[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                                OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                                OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                                OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
        const CK_ATTRIBUTE_TYPE types[] = {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1,
                                           CKA_PRIME_2, CKA_EXPONENT_1,      CKA_EXPONENT_2,       CKA_COEFFICIENT};
        std::vector<std::vector<BYTE>> numbers;
        for (const char* param : params) {
            BIGNUM* bn = nullptr;
            ASSERT_EQ(EVP_PKEY_get_bn_param(key, param, &bn), 1) << param;
            std::vector<BYTE> bytes(BN_num_bytes(bn));
            BN_bn2bin(bn, bytes.data());
            BN_clear_free(bn);
            numbers.push_back(std::move(bytes));
        }
        CK_OBJECT_CLASS objectClass = CKO_PRIVATE_KEY;
        CK_KEY_TYPE keyType = CKK_RSA;
        CK_BBOOL yes = CK_TRUE;
        std::vector<BYTE> idCopy = id;
        std::vector<CK_ATTRIBUTE> attributes = {
            {CKA_CLASS, &objectClass, sizeof objectClass},
            {CKA_KEY_TYPE, &keyType, sizeof keyType},
            {CKA_TOKEN, &yes, sizeof yes},
            {CKA_PRIVATE, &yes, sizeof yes},
            {CKA_SENSITIVE, &yes, sizeof yes},
            {CKA_DECRYPT, &yes, sizeof yes},
            {CKA_ID, idCopy.data(), idCopy.size()},
        };
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            attributes.push_back({types[i], numbers[i].data(), numbers[i].size()});
        }
        CK_OBJECT_HANDLE object = 0;
        ASSERT_EQ(m_module->Functions().C_CreateObject(m_session, attributes.data(), attributes.size(), &object),
                  CKR_OK);
    }

    static TestEvpKey NewRsaKey(unsigned bits) { return TestEvpKey(EVP_RSA_gen(bits)); }
    static TestEvpKey NewEcKey() { return TestEvpKey(EVP_EC_gen("P-256")); }

    // A self-signed certificate of the key, DER.
    static std::vector<BYTE> SelfSigned(EVP_PKEY* key, const char* commonName)
    {
        X509* x509 = X509_new();
        X509_set_version(x509, 2);
        ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
        X509_gmtime_adj(X509_getm_notBefore(x509), 0);
        X509_gmtime_adj(X509_getm_notAfter(x509), 3600L * 24 * 365);
        X509_NAME* name = X509_get_subject_name(x509);
        X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1,
                                   0);
        X509_set_issuer_name(x509, name);
        X509_set_pubkey(x509, key);
        X509_sign(x509, key, EVP_sha256());
        unsigned char* der = nullptr;
        const int size = i2d_X509(x509, &der);
        std::vector<BYTE> bytes(der, der + std::max(size, 0));
        OPENSSL_free(der);
        X509_free(x509);
        return bytes;
    }

    static std::vector<BYTE> Sha1(const std::vector<BYTE>& bytes)
    {
        std::vector<BYTE> hash(SHA_DIGEST_LENGTH);
        SHA1(bytes.data(), bytes.size(), hash.data());
        return hash;
    }

private:
    static CK_UTF8CHAR* Utf8(const char* text) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(text)); }

    TestScratchFolder m_folder{"soft-token"};
    std::unique_ptr<ScopedEnv> m_config;
    ScopedEnv m_moduleSetting{"VM_PKCS11_MODULE", VM_SOFTHSM_MODULE};
    std::shared_ptr<vmplat::crypt::Pkcs11Module> m_module;
    CK_SESSION_HANDLE m_session = 0;
    bool m_open = false;
    std::string m_answer = kUserPin;
    std::atomic<int> m_pinRequests{0};
};

}  // namespace vmtest
