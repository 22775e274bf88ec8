// A certificate for TLS with its private key and the certificates of its
// chain (issuers, nearest first), as OpenSSL objects. The object owns all
// three; the chain holds references of its own on its certificates.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

class CSSLCertificate : public CGoRefCounter {
public:
    CSSLCertificate() = default;
    ~CSSLCertificate() override;

    // Frees the key, the certificate and the chain.
    void Reset();
    // Reset, then the certificate decoded from DER; false when it is not.
    bool InitFromCertOnly(const std::vector<BYTE>& der);
    // Reset, then the certificate and its key (PKCS#8 or traditional DER);
    // false when either cannot be decoded or the key does not belong to it.
    bool InitFromCertAndKey(const std::vector<BYTE>& der, const std::vector<BYTE>& key);
    // Takes the three objects (the references pass to this object).
    void Assign(X509* certificate, EVP_PKEY* key, STACK_OF(X509) * chain);
    bool IsLoaded() const { return m_certificate != nullptr && m_key != nullptr; }

    X509* GetCertificate() const { return m_certificate; }
    EVP_PKEY* GetPrivateKey() const { return m_key; }
    STACK_OF(X509) * GetChain() const { return m_chain; }
    X509* GetFirstChainCertificate() const;
    // Adds every chain certificate to the store; nothing for a null store.
    void AddChainToStore(X509_STORE* store) const;

    // The SHA-1 thumbprint, 40 lower-case hex digits; false (empty) without
    // certificate.
    bool GetDigestSHA1(std::string& text) const;
    // The not-after time as seconds since 1970 (UTC); false, 0 without one.
    bool GetExpiryTime(LONGLONG& time) const;
    // The subject's entry with that NID; false and empty without certificate
    // or entry.
    bool GetSubjectEntry(int nid, std::string& text) const;
    bool GetCommonName(std::string& text) const { return GetSubjectEntry(NID_commonName, text); }
    bool GetSubjectIssuerEntry(std::string& text) const { return GetSubjectEntry(NID_certificate_issuer, text); }
    // The not-after time in local time as "D/M/YYYY H:M" (no leading zeros).
    bool GetExpiryText(std::string& text) const;
    bool GetDer(std::vector<BYTE>& der) const;
    // The data signed as PKCS#7 (binary, data enclosed) with the
    // certificate, key and chain, in DER form. Returns OpenSSL's result: the
    // length written, 0 or less on failure (logged; bytes empty), which
    // includes an object without certificate or key.
    int SignData(const BYTE* data, std::size_t length, std::vector<BYTE>& signature) const;

private:
    X509* m_certificate = nullptr;
    EVP_PKEY* m_key = nullptr;
    STACK_OF(X509) * m_chain = nullptr;
};
