/*
 * Loads a certificate, and optionally its key, from DER, or takes a certificate, key and chain
 * from the caller, and reads them back out as a thumbprint, expiry, subject entries, DER or a
 * PKCS#7 signature. Every loader and the destructor call Reset first, so an object can be reloaded
 * and what it held before is freed. Only SignData needs the key and chain.
 */
#include "ZiVir/xmlrpc/tls/SSLCertificate.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/tls/GoASN1Time.h"
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"

#include <openssl/bio.h>
#include <openssl/pkcs7.h>
#include <openssl/x509v3.h>

#include <climits>
#include <ctime>
#include <memory>

CSSLCertificate::~CSSLCertificate() { Reset(); }

void CSSLCertificate::Reset()
{
    // The OpenSSL free calls accept null, so Reset works on a partly loaded or empty object;
    // sk_X509_pop_free drops each certificate's reference before the stack.
    EVP_PKEY_free(m_key);
    X509_free(m_certificate);
    sk_X509_pop_free(m_chain, X509_free);
    m_key = nullptr;
    m_certificate = nullptr;
    m_chain = nullptr;
}

void CSSLCertificate::Assign(X509* certificate, EVP_PKEY* key, STACK_OF(X509) * chain)
{
    Reset();
    m_certificate = certificate;
    m_key = key;
    m_chain = chain;
}

bool CSSLCertificate::InitFromCertOnly(const std::vector<BYTE>& der)
{
    Reset();
    const unsigned char* p = der.data();
    // d2i_X509 moves p past what it decoded; the key stays null, so IsLoaded is false after this
    // loader.
    m_certificate = d2i_X509(nullptr, &p, static_cast<long>(der.size()));
    return m_certificate != nullptr;
}

bool CSSLCertificate::InitFromCertAndKey(const std::vector<BYTE>& der, const std::vector<BYTE>& key)
{
    if (!InitFromCertOnly(der)) return false;
    const unsigned char* p = key.data();
    m_key = key.empty() ? nullptr : d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(key.size()));
    // On a key failure only the key is dropped: the certificate decoded above stays, so
    // GetCertificate is set while IsLoaded is false.
    if (m_key == nullptr || X509_check_private_key(m_certificate, m_key) != 1) {
        EVP_PKEY_free(m_key);
        m_key = nullptr;
        return false;
    }
    return true;
}

X509* CSSLCertificate::GetFirstChainCertificate() const
{
    // The pointer is borrowed from the stack, with no reference of its own, and lives only as long
    // as the chain.
    return m_chain != nullptr && sk_X509_num(m_chain) > 0 ? sk_X509_value(m_chain, 0) : nullptr;
}

void CSSLCertificate::AddChainToStore(X509_STORE* store) const
{
    if (store == nullptr || m_chain == nullptr) return;
    for (int i = 0; i < sk_X509_num(m_chain); ++i) X509_STORE_add_cert(store, sk_X509_value(m_chain, i));
}

bool CSSLCertificate::GetDigestSHA1(std::string& text) const
{
    text.clear();
    if (m_certificate == nullptr) return false;
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (X509_digest(m_certificate, EVP_sha1(), digest, &length) != 1) {
        GoLogErrorText("CSSLCertificate::GetDigestSHA1 : Error creating the certificate thumbprint.");
        return false;
    }
    static const char kHex[] = "0123456789abcdef";
    // Each digest byte becomes two digits, high half first: 0xA5 gives "a5", and SHA-1's 20 bytes
    // give 40 digits.
    for (unsigned int i = 0; i < length; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return true;
}

bool CSSLCertificate::GetExpiryTime(LONGLONG& time) const
{
    time = 0;
    if (m_certificate == nullptr) return false;
    return GoASN1TimeToTime64(X509_get0_notAfter(m_certificate), &time);
}

bool CSSLCertificate::GetExpiryText(std::string& text) const
{
    text.clear();
    LONGLONG time = 0;
    if (!GetExpiryTime(time)) return false;
    const std::time_t seconds = static_cast<std::time_t>(time);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return false;
    // tm_mon counts from 0 and tm_year from 1900, hence the added 1 and 1900; fields have no
    // padding, so five minutes past nine reads "9:5".
    text = std::to_string(local.tm_mday) + "/" + std::to_string(local.tm_mon + 1) + "/" +
           std::to_string(local.tm_year + 1900) + " " + std::to_string(local.tm_hour) + ":" +
           std::to_string(local.tm_min);
    return true;
}

bool CSSLCertificate::GetSubjectEntry(int nid, std::string& text) const
{
    text.clear();
    if (m_certificate == nullptr) return false;
    X509_NAME* subject = X509_get_subject_name(m_certificate);
    const int index = X509_NAME_get_index_by_NID(subject, nid, -1);
    if (index < 0) return false;
    const ASN1_STRING* value = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(subject, index));
    unsigned char* utf8 = nullptr;
    // ASN1_STRING_to_UTF8 allocates the converted text and returns its byte count, so the copy
    // takes that length and the buffer goes back through OPENSSL_free.
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    if (length < 0) return false;
    text.assign(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return true;
}

bool CSSLCertificate::GetDer(std::vector<BYTE>& der) const
{
    der.clear();
    if (m_certificate == nullptr) return false;
    // The first pass with a null pointer only measures; the second writes into the sized vector
    // and advances p, and succeeds only when both passes give the same length.
    const int length = i2d_X509(m_certificate, nullptr);
    if (length <= 0) return false;
    der.resize(static_cast<std::size_t>(length));
    unsigned char* p = der.data();
    return i2d_X509(m_certificate, &p) == length;
}

int CSSLCertificate::SignData(const BYTE* data, std::size_t length, std::vector<BYTE>& signature) const
{
    signature.clear();
    // Without a key OpenSSL would hand back a structure with no signature.
    if (m_certificate == nullptr || m_key == nullptr || (data == nullptr && length != 0) || length > INT_MAX) {
        GoLogErrorText("CSSLCertificate::SignData : no certificate with private key or no data to sign.");
        return 0;
    }
    static const BYTE kNothing = 0;  // OpenSSL takes no null buffer, not even an empty one
    std::unique_ptr<BIO, decltype(&BIO_free)> input(
        BIO_new_mem_buf(data != nullptr ? data : &kNothing, static_cast<int>(length)), &BIO_free);
    std::unique_ptr<PKCS7, decltype(&PKCS7_free)> pkcs7(
        input ? PKCS7_sign(m_certificate, m_key, m_chain, input.get(), PKCS7_BINARY) : nullptr, &PKCS7_free);
    if (!pkcs7) {
        GoLogSSLErrors();
        return 0;
    }
    const int size = i2d_PKCS7(pkcs7.get(), nullptr);
    if (size <= 0) {
        GoLogSSLErrors();
        // A failed measure returns OpenSSL's own value, 0 or negative, with the signature still
        // empty.
        return size;
    }
    signature.resize(static_cast<std::size_t>(size));
    unsigned char* p = signature.data();
    const int written = i2d_PKCS7(pkcs7.get(), &p);
    if (written <= 0) {
        GoLogSSLErrors();
        signature.clear();
    }
    return written;
}
