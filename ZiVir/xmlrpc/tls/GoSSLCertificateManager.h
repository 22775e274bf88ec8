// The certificate operations of the transport: the look-up of a certificate
// with its chain and key in our certificate stores by thumbprint, the
// generation of CA, client and server certificates, and their exchange as
// PKCS#12 data, protected by the transport's password (a setting, see
// GoGetTransportCertificatePassword), and their installation into the stores.
//
// Where it differs: the stores are our own folders (platform/CertStore.h); a
// chain is built and checked by OpenSSL against "ROOT", with "CA" as
// intermediates, at the current time. Certificates are signed with SHA-256:
// OpenSSL refuses SHA-1 certificate signatures at every security level above
// 0, so they could not authenticate a peer.
#pragma once

#include "ZiVir/xmlrpc/tls/SSLCertificate.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

// The thumbprint text read two characters at a time as hex bytes into at
// most 64 bytes (a lone last character is one digit); false for a character
// that is no hex digit.
bool GoDecodeThumbprint(const std::string& text, std::vector<BYTE>& bytes);

// The password of the transport's PKCS#12 data: the machine's setting, with
// the built-in default when it is not set. Never logged.
std::string GoGetTransportCertificatePassword();

class GoSSLCertificateManager {
public:
    // A certificate of "MY" (the user's or the machine's) by thumbprint (16
    // bytes: MD5, else SHA-1) with its key and a chain that OpenSSL trusts
    // now through "ROOT". 0 or E_FAIL (logged); the target changes only on
    // success.
    HRESULT LoadSSLCertificateChain(bool currentUser, const std::string& thumbprint, CSSLCertificate* target);

    static EVP_PKEY* generate_pkey();
    static bool generate_CA_cert(X509** certificate, EVP_PKEY** key, int serial, const char* name);
    static bool generate_client_cert(X509** certificate, EVP_PKEY** key, X509* caCertificate, EVP_PKEY* caKey,
                                     int serial, const char* name);
    static bool generate_server_cert(X509** certificate, EVP_PKEY** key, X509* caCertificate, EVP_PKEY* caKey,
                                     int serial, const char* name);

    HRESULT GenerateCACertificate(CSSLCertificate* target, const char* name, int serial);
    HRESULT GenerateClientSSLCertificate(CSSLCertificate* target, CSSLCertificate* ca, const char* name, int serial);
    HRESULT GenerateServerSSLCertificate(CSSLCertificate* target, CSSLCertificate* ca, const char* name, int serial);

    static bool cert_to_PKCS12(X509* certificate, EVP_PKEY* key, STACK_OF(X509) * chain, std::vector<BYTE>& bytes,
                               const std::string& password, bool base64);
    // 1 read, 0 unreadable or not parsable, -1 wrong password.
    static int PKCS12_to_cert(X509** certificate, EVP_PKEY** key, STACK_OF(X509) * *chain,
                              const std::vector<BYTE>& bytes, const std::string& password, bool base64);

    // Base64 PKCS#12 with the transport password.
    HRESULT ExportCertificate(CSSLCertificate* certificate, std::vector<BYTE>& bytes);
    HRESULT ExportCertificate(CSSLCertificate* certificate, const std::string& password, std::vector<BYTE>& bytes,
                              bool base64);
    // 0; 0x80070056 for a wrong password; E_FAIL otherwise. The target
    // changes only on success.
    HRESULT ImportCertificate(CSSLCertificate* target, const std::vector<BYTE>& bytes);
    HRESULT ImportCertificate(CSSLCertificate* target, const std::string& text);

    HRESULT InstallSSLCertificateToStore(CSSLCertificate* certificate, bool currentUser);
    // The certificates of the data, issuers after the one they issue, then
    // the certificate itself: the last into "MY" (with the key), the one
    // before it into "ROOT", the others into "CA". One already there is no
    // failure.
    bool install_cert_from_PKCS12(const std::string& password, const std::vector<BYTE>& bytes, bool currentUser);

    // The first certificate of the machine's "MY" whose subject contains the
    // text, with its key; of the machine's "ROOT", the certificate only.
    HRESULT LoadSSLCertificateFromStore(CSSLCertificate* target, const std::string& subject);
    HRESULT LoadCACertificateFromStore(CSSLCertificate* target, const std::string& subject);
    // Deletes the first certificate of the named store whose subject
    // contains the text.
    HRESULT DeleteSSLCertificateFromStore(bool currentUser, const std::string& storeName, const std::string& subject);

    // A certificate of "MY" by thumbprint (as LoadSSLCertificateChain reads
    // it) that is valid now, with its key into the target, and the first
    // certificate of "ROOT" that issued it and whose signature it bears,
    // without key, into the CA target. 0 or E_FAIL (logged); the targets
    // change only on success.
    HRESULT LoadSSLCertificateAndHisCAFromStore(bool currentUser, const std::string& thumbprint,
                                                CSSLCertificate* target, CSSLCertificate* caTarget);

    // PKCS#12 files (DER) with the given password. Load: 0, 0x80070056 for a
    // wrong password, E_FAIL otherwise; the target changes only on success.
    HRESULT LoadSSLCertificateFromFilePKCS12(CSSLCertificate* target, const std::string& path,
                                             const std::string& password);
    HRESULT WriteSSLCertificateToFilePKCS12(CSSLCertificate* certificate, const std::string& path,
                                            const std::string& password);
    // 0 when the password opens the file's PKCS#12 data; 0x80070056 when it
    // does not; E_FAIL for an unreadable file or data that is no PKCS#12.
    HRESULT VerifySSLCertificatePassword(const std::string& path, const std::string& password);

private:
    enum class Kind { Client, Server };
    // The first entry of the store whose subject contains the text.
    static HRESULT FindBySubject(bool currentUser, const char* storeName, const std::string& subject,
                                 const char* operation, bool withKey, std::string* thumbprint, CSSLCertificate* target);
    static bool GenerateSigned(Kind kind, X509** certificate, EVP_PKEY** key, X509* caCertificate, EVP_PKEY* caKey,
                               int serial, const char* name, const char* caller);
    HRESULT GenerateSignedInto(Kind kind, CSSLCertificate* target, CSSLCertificate* ca, const char* name, int serial);
};
