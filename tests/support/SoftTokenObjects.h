// What a software smart card holds, put on a SoftHSM token through PKCS#11
// itself: the token with its PINs, X.509 certificates, and the private half
// of an RSA key kept as a card keeps it; and keys and self-signed
// certificates made with OpenSSL. The tests' soft tokens (TestSoftToken.h)
// and the program that makes a card for trying the program by hand
// (tools/VmSoftCard.cpp) fill their tokens with these.
#pragma once

#include "platform/WinTypes.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <p11-kit/pkcs11.h>

namespace vmtest {

struct EvpKeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
using TestEvpKey = std::unique_ptr<EVP_PKEY, EvpKeyFree>;

inline CK_UTF8CHAR* Pkcs11Text(const char* text) { return reinterpret_cast<CK_UTF8CHAR*>(const_cast<char*>(text)); }

// Initialises the module's first token that is not initialised yet with the
// label and the two PINs, and opens a read-write session on it, logged in as
// its user. CKR_SLOT_ID_INVALID when every token is initialised.
inline CK_RV InitSoftToken(CK_FUNCTION_LIST& f, const std::string& label, const char* soPin, const char* userPin,
                           CK_SESSION_HANDLE& session)
{
    CK_ULONG count = 0;
    if (const CK_RV rv = f.C_GetSlotList(CK_TRUE, nullptr, &count)) return rv;
    std::vector<CK_SLOT_ID> slotIds(count);
    if (const CK_RV rv = f.C_GetSlotList(CK_TRUE, slotIds.data(), &count)) return rv;
    slotIds.resize(count);
    const auto slot = std::find_if(slotIds.begin(), slotIds.end(), [&f](CK_SLOT_ID id) {
        CK_TOKEN_INFO info{};
        return f.C_GetTokenInfo(id, &info) == CKR_OK && (info.flags & CKF_TOKEN_INITIALIZED) == 0;
    });
    if (slot == slotIds.end()) return CKR_SLOT_ID_INVALID;
    CK_UTF8CHAR padded[32];
    std::fill(std::begin(padded), std::end(padded), ' ');
    std::copy(label.begin(), label.begin() + std::min<std::size_t>(label.size(), sizeof padded), padded);
    const CK_ULONG soLength = std::char_traits<char>::length(soPin);
    const CK_ULONG userLength = std::char_traits<char>::length(userPin);
    CK_RV rv = f.C_InitToken(*slot, Pkcs11Text(soPin), soLength, padded);
    if (rv == CKR_OK) rv = f.C_OpenSession(*slot, CKF_SERIAL_SESSION | CKF_RW_SESSION, nullptr, nullptr, &session);
    if (rv == CKR_OK) rv = f.C_Login(session, CKU_SO, Pkcs11Text(soPin), soLength);
    if (rv == CKR_OK) rv = f.C_InitPIN(session, Pkcs11Text(userPin), userLength);
    if (rv == CKR_OK) rv = f.C_Logout(session);
    if (rv == CKR_OK) rv = f.C_Login(session, CKU_USER, Pkcs11Text(userPin), userLength);
    return rv;
}

// A public X.509 certificate object (DER) with the CKA_ID its key shares.
inline CK_RV PutCertificate(CK_FUNCTION_LIST& f, CK_SESSION_HANDLE session, const std::vector<BYTE>& der,
                            const std::vector<BYTE>& id)
{
    const BYTE* p = der.data();
    X509* x509 = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    if (x509 == nullptr) return CKR_ARGUMENTS_BAD;
    unsigned char* subject = nullptr;
    const int subjectSize = i2d_X509_NAME(X509_get_subject_name(x509), &subject);
    X509_free(x509);
    if (subjectSize <= 0) return CKR_ARGUMENTS_BAD;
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
    const CK_RV rv = f.C_CreateObject(session, attributes, std::size(attributes), &object);
    OPENSSL_free(subject);
    return rv;
}

// The private half of an RSA key, private and not extractable, as a card
// keeps it.
inline CK_RV PutRsaPrivateKey(CK_FUNCTION_LIST& f, CK_SESSION_HANDLE session, EVP_PKEY* key,
                              const std::vector<BYTE>& id)
{
    const char* params[] = {OSSL_PKEY_PARAM_RSA_N,         OSSL_PKEY_PARAM_RSA_E,
                            OSSL_PKEY_PARAM_RSA_D,         OSSL_PKEY_PARAM_RSA_FACTOR1,
                            OSSL_PKEY_PARAM_RSA_FACTOR2,   OSSL_PKEY_PARAM_RSA_EXPONENT1,
                            OSSL_PKEY_PARAM_RSA_EXPONENT2, OSSL_PKEY_PARAM_RSA_COEFFICIENT1};
    const CK_ATTRIBUTE_TYPE types[] = {CKA_MODULUS, CKA_PUBLIC_EXPONENT, CKA_PRIVATE_EXPONENT, CKA_PRIME_1,
                                       CKA_PRIME_2, CKA_EXPONENT_1,      CKA_EXPONENT_2,       CKA_COEFFICIENT};
    std::vector<std::vector<BYTE>> numbers;
    for (const char* param : params) {
        BIGNUM* bn = nullptr;
        if (EVP_PKEY_get_bn_param(key, param, &bn) != 1) return CKR_ARGUMENTS_BAD;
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
    for (std::size_t i = 0; i < numbers.size(); ++i)
        attributes.push_back({types[i], numbers[i].data(), numbers[i].size()});
    CK_OBJECT_HANDLE object = 0;
    return f.C_CreateObject(session, attributes.data(), attributes.size(), &object);
}

inline TestEvpKey NewRsaKey(unsigned bits) { return TestEvpKey(EVP_RSA_gen(bits)); }
inline TestEvpKey NewEcKey() { return TestEvpKey(EVP_EC_gen("P-256")); }

// A self-signed certificate of the key for a year, DER.
inline std::vector<BYTE> SelfSignedCertificate(EVP_PKEY* key, const char* commonName)
{
    X509* x509 = X509_new();
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    X509_gmtime_adj(X509_getm_notBefore(x509), 0);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600L * 24 * 365);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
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

}  // namespace vmtest
