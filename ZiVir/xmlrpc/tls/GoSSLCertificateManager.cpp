/*
 * Finds, generates, converts and installs TLS certificates with OpenSSL and the platform's
 * certificate stores. Store look-ups go by thumbprint or by a piece of the subject text. Each
 * result is loaded into a CSSLCertificate through Assign, always with references of its own (an
 * extra up_ref for anything another object still holds). Generation makes a self-signed CA with
 * its own RSA key, then client or server certificates signed by that CA's key. PKCS#12 is the
 * exchange form. It is built for export, file writing and store installation, and parsed for
 * import, file loading and password checks, under the transport password unless the caller gives
 * one.
 */
#include "ZiVir/xmlrpc/tls/GoSSLCertificateManager.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/system/GoRegKey.h"
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"
#include "platform/CertStore.h"
#include "platform/FileDescriptor.h"
#include "platform/OpenRegularFile.h"
#include "platform/Registry.h"
#include "platform/ReplacementFile.h"
#include "platform/WinError.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>
#include <sys/stat.h>

#include <cctype>
#include <memory>

namespace {

// RSA modulus size of every generated key, CA or not.
constexpr int kKeyBits = 2048;
// notAfter is set this many seconds after notBefore, and notBefore is the moment the certificate
// is filled.
constexpr long kValiditySeconds = 315360000;  // 3650 days
constexpr const char* kOrganisation = "Quillmere";
constexpr const char* kFriendlyName = "Quillmere";
// Decoding stops after this many bytes, so thumbprint text beyond its first 128 hex digits is
// ignored.
constexpr std::size_t kThumbprintBufferSize = 64;
// A decoded thumbprint of exactly this length is taken as MD5. A SHA-1 one would be 20 bytes.
constexpr std::size_t kMd5Length = 16;
// Returned in place of E_FAIL when the PKCS#12 MAC does not verify with the password.
constexpr HRESULT kInvalidPassword = MakeHResult(0x80070056u);

// The transport's PKCS#12 password unless the machine's setting names
// another.
constexpr const wchar_t* kSettingsKey = L"SOFTWARE\\Quillmere\\XmlRpc";
// Read from HKEY_LOCAL_MACHINE under kSettingsKey. An absent or empty value falls back to
// kDefaultPassword.
constexpr const wchar_t* kPasswordValue = L"CertificatePassword";
constexpr const char* kDefaultPassword = "{7Q3E91A2-54C8-4D0B-R6F2-1A9C3}";

// Deleters for the unique_ptr wrappers. BIO_free_all frees a whole pushed chain, so a base64
// filter and the memory BIO under it are freed together.
struct BioChainFree {
    void operator()(BIO* bio) const { BIO_free_all(bio); }
};
struct X509Free {
    void operator()(X509* x) const { X509_free(x); }
};
struct KeyFree {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
// Frees each certificate before the stack, so a StackPtr owns one reference to every element.
struct StackFree {
    void operator()(STACK_OF(X509) * stack) const { sk_X509_pop_free(stack, X509_free); }
};
struct Pkcs12Free {
    void operator()(PKCS12* p12) const { PKCS12_free(p12); }
};
struct StoreFree {
    void operator()(X509_STORE* store) const { X509_STORE_free(store); }
};
struct StoreContextFree {
    void operator()(X509_STORE_CTX* context) const { X509_STORE_CTX_free(context); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyFree>;
using StackPtr = std::unique_ptr<STACK_OF(X509), StackFree>;

// Value of one hex digit in either case, or -1 for anything else, which makes thumbprint decoding
// fail.
int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    const int lower = std::tolower(static_cast<unsigned char>(c));
    if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
    return -1;
}

// Lower-case hex, two characters per byte, high nibble first. For example, bytes 0x0A 0xF3 give
// "0af3".
std::string HexText(const unsigned char* bytes, std::size_t length)
{
    static const char kHex[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < length; ++i) {
        text += kHex[bytes[i] >> 4];
        text += kHex[bytes[i] & 0x0F];
    }
    return text;
}

// Hex text of the digest of DER bytes with the given algorithm. It is empty when hashing fails.
std::string DigestOf(const std::vector<BYTE>& der, const EVP_MD* md)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_Digest(der.data(), der.size(), digest, &length, md, nullptr) != 1) return {};
    return HexText(digest, length);
}

// Two passes: the first i2d_X509 call only measures, and the second writes and advances p. The
// result is empty when the certificate cannot be encoded.
std::vector<BYTE> DerOf(X509* certificate)
{
    std::vector<BYTE> der;
    const int length = i2d_X509(certificate, nullptr);
    if (length <= 0) return der;
    der.resize(static_cast<std::size_t>(length));
    unsigned char* p = der.data();
    i2d_X509(certificate, &p);
    return der;
}

// The same two-pass DER encoding for a private key, the form stored beside a certificate entry.
std::vector<BYTE> KeyDerOf(EVP_PKEY* key)
{
    std::vector<BYTE> der;
    const int length = i2d_PrivateKey(key, nullptr);
    if (length <= 0) return der;
    der.resize(static_cast<std::size_t>(length));
    unsigned char* p = der.data();
    i2d_PrivateKey(key, &p);
    return der;
}

// Appends the certificates of a store to the stack; an unopenable store adds
// nothing and its error is returned.
DWORD AddStoreCertificates(bool currentUser, const char* name, STACK_OF(X509) * stack)
{
    // Opened with false, as in every look-up here; installing and deleting open with true.
    vmplat::CertStore store;
    if (const DWORD error = store.Open(currentUser, name, false); error != 0) return error;
    for (const vmplat::CertStoreEntry& entry : store.List()) {
        const unsigned char* p = entry.certificate.data();
        // Entries whose bytes are not a DER certificate are skipped without an error.
        if (X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(entry.certificate.size()))) {
            // The stack takes the reference d2i_X509 returned, and whoever frees the stack frees
            // it.
            sk_X509_push(stack, certificate);
        }
    }
    return 0;
}

// The machine's certificates of the named store, then, for the current
// user, the user's own: a user's store shows the machine's as well.
DWORD AddSystemStoreCertificates(bool currentUser, const char* name, STACK_OF(X509) * stack)
{
    // The machine's store comes first; a failure there returns without trying the user's.
    const DWORD error = AddStoreCertificates(false, name, stack);
    if (error != 0 || !currentUser) return error;
    return AddStoreCertificates(true, name, stack);
}

// The entry of the store with that thumbprint text, with its key: 16 decoded
// bytes are an MD5 thumbprint, any other count a SHA-1 one. ERROR_NOT_FOUND
// when there is none or the text is no hex.
DWORD FindByThumbprint(const vmplat::CertStore& store, const std::string& thumbprint, vmplat::CertStoreEntry& entry)
{
    std::vector<BYTE> hash;
    if (!GoDecodeThumbprint(thumbprint, hash)) return ERROR_NOT_FOUND;
    // Re-encoding normalises the text: upper-case "AB12" becomes "ab12", the form DigestOf gives
    // thumbprints when entries are added here.
    const std::string text = HexText(hash.data(), hash.size());
    // Any length but 16 goes to the store as it is, asking for the entry with its key (true).
    if (hash.size() != kMd5Length) return store.Find(text, true, entry);
    // An MD5 thumbprint is looked for by hashing every entry. The first match is fetched again by
    // its own thumbprint, so it comes with its key.
    for (const vmplat::CertStoreEntry& candidate : store.List()) {
        if (DigestOf(candidate.certificate, EVP_md5()) == text) return store.Find(candidate.thumbprint, true, entry);
    }
    return ERROR_NOT_FOUND;
}

// The chain's certificates ordered from the certificate's issuer outwards;
// those that issue none of them follow in their order.
STACK_OF(X509) * OrderChain(X509* certificate, STACK_OF(X509) * chain)
{
    // The result is a new stack holding its own reference to each certificate; the input chain
    // keeps its own references. A null chain gives an empty stack.
    STACK_OF(X509)* ordered = sk_X509_new_null();
    if (chain == nullptr) return ordered;
    std::vector<X509*> left;
    for (int i = 0; i < sk_X509_num(chain); ++i) left.push_back(sk_X509_value(chain, i));
    X509* current = certificate;
    // Walks upwards: each round removes from left one certificate that issued current, then looks
    // for that one's issuer. For a leaf with chain [root, intermediate], round one takes the
    // intermediate, round two the root, round three finds nothing, so the result is [intermediate,
    // root].
    while (current != nullptr) {
        X509* issuer = nullptr;
        for (auto it = left.begin(); it != left.end(); ++it) {
            if (*it != current && X509_check_issued(*it, current) == X509_V_OK) {
                issuer = *it;
                left.erase(it);
                break;
            }
        }
        if (issuer != nullptr) {
            X509_up_ref(issuer);
            sk_X509_push(ordered, issuer);
        }
        current = issuer;
    }
    // Certificates the walk never reached keep their input order at the end.
    for (X509* rest : left) {
        X509_up_ref(rest);
        sk_X509_push(ordered, rest);
    }
    return ordered;
}

// Builds the extension from its text form as an OpenSSL config line would. Issuer and subject are
// set in the context so that "keyid" and "hash" values can be computed. X509_add_ext stores its
// own copy, so the built one is freed either way.
bool AddExtension(X509* certificate, X509* issuer, int nid, const char* value)
{
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
    if (extension == nullptr) return false;
    const int added = X509_add_ext(certificate, extension, -1);
    X509_EXTENSION_free(extension);
    return added == 1;
}

// Text values of the extensions for one kind of certificate. Only keyUsage may be null, and it is
// then left out.
struct ExtensionSet {
    const char* basicConstraints;
    const char* keyUsage;  // null: none
    const char* extendedKeyUsage;
    const char* authorityKeyIdentifier;
    const char* nsCertType;
};

// May sign certificates. "keyid:always" makes a missing issuer key identifier an error instead of
// leaving the extension out.
constexpr ExtensionSet kCaExtensions{"CA:TRUE", "keyCertSign", "serverAuth,clientAuth", "keyid:always", "sslCA"};
// Not a CA and no key usage; both TLS roles are allowed. The server set differs only in which role
// is listed first.
constexpr ExtensionSet kClientExtensions{"CA:FALSE", nullptr, "clientAuth,serverAuth", "keyid", "client,server"};
constexpr ExtensionSet kServerExtensions{"CA:FALSE", nullptr, "serverAuth,clientAuth", "keyid", "server,client"};

// Version, serial, validity, public key, names and extensions.
bool FillCertificate(X509* certificate, EVP_PKEY* key, X509* issuer, int serial, const char* name,
                     const ExtensionSet& extensions)
{
    // The subject gets O, then CN. Version value 2 means X.509 v3.
    X509_NAME* subject = X509_get_subject_name(certificate);
    // Each step runs only if the previous one succeeded. The first failure returns false with the
    // certificate half filled, and the callers' unique_ptr frees it.
    const bool filled =
        X509_set_version(certificate, 2) == 1 && ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial) == 1 &&
        X509_gmtime_adj(X509_getm_notBefore(certificate), 0) != nullptr &&
        X509_gmtime_adj(X509_getm_notAfter(certificate), kValiditySeconds) != nullptr &&
        X509_set_pubkey(certificate, key) == 1 &&
        X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(kOrganisation),
                                   -1, -1, 0) == 1 &&
        X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(name), -1, -1,
                                   0) == 1 &&
        X509_set_issuer_name(certificate, X509_get_subject_name(issuer != nullptr ? issuer : certificate)) == 1;
    if (!filled) return false;
    // Key identifiers come from the issuer, or from the certificate itself when it is self-signed.
    X509* extensionIssuer = issuer != nullptr ? issuer : certificate;
    // The subject key identifier goes first: a self-signed certificate's
    // authority key identifier is taken from it.
    return AddExtension(certificate, extensionIssuer, NID_basic_constraints, extensions.basicConstraints) &&
           (extensions.keyUsage == nullptr ||
            AddExtension(certificate, extensionIssuer, NID_key_usage, extensions.keyUsage)) &&
           AddExtension(certificate, extensionIssuer, NID_ext_key_usage, extensions.extendedKeyUsage) &&
           AddExtension(certificate, extensionIssuer, NID_subject_key_identifier, "hash") &&
           AddExtension(certificate, extensionIssuer, NID_authority_key_identifier,
                        extensions.authorityKeyIdentifier) &&
           AddExtension(certificate, extensionIssuer, NID_netscape_cert_type, extensions.nsCertType) &&
           AddExtension(certificate, extensionIssuer, NID_netscape_comment, "OpenSSL Generated Certificate");
}

}  // namespace

// Pairs of hex digits become bytes: "0aF3" gives 0x0A 0xF3. A character that is not hex makes the
// result false.
bool GoDecodeThumbprint(const std::string& text, std::vector<BYTE>& bytes)
{
    bytes.clear();
    // Stops at kThumbprintBufferSize bytes; further text is ignored without an error.
    for (std::size_t i = 0; i < text.size() && bytes.size() < kThumbprintBufferSize; i += 2) {
        const int high = HexValue(text[i]);
        if (high < 0) return false;
        if (i + 1 == text.size()) {
            bytes.push_back(static_cast<BYTE>(high));
            break;
        }
        const int low = HexValue(text[i + 1]);
        if (low < 0) return false;
        bytes.push_back(static_cast<BYTE>(high * 16 + low));
    }
    return true;
}

// Reads the machine setting on each call, without caching. A missing key, a missing value or empty
// text gives the built-in default.
std::string GoGetTransportCertificatePassword()
{
    CGoRegKey key;
    std::string value;
    if (key.Open(HKEY_LOCAL_MACHINE, kSettingsKey, KEY_READ) && key.QueryStringValue(kPasswordValue, value) &&
        !value.empty()) {
        return value;
    }
    return kDefaultPassword;
}

// Loads the MY entry with that thumbprint and its key, then verifies it up to a ROOT certificate
// through CA intermediates. target gets the certificate, the key and the verified chain without
// the certificate itself. Every failure logs and returns E_FAIL without touching target.
HRESULT GoSSLCertificateManager::LoadSSLCertificateChain(bool currentUser, const std::string& thumbprint,
                                                         CSSLCertificate* target)
{
    if (thumbprint.empty()) {
        GoLogErrorText(
            "GoSSLCertificateManager::LoadSSLCertificateChain() : Can't load certificate, because "
            "thumbprint is invalid.");
        return E_FAIL;
    }
    if (target == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::LoadSSLCertificateChain() : Can't load certificate, cert = NULL");
        return E_FAIL;
    }
    vmplat::CertStore my;
    if (const DWORD error = my.Open(currentUser, "MY", false); error != 0) {
        GoLogErrorText("CGoSSLCertificateManager::LoadSSLCertificateChain() : System store 'MY' can't open. Err = ",
                       error);
        return E_FAIL;
    }
    vmplat::CertStoreEntry entry;
    if (FindByThumbprint(my, thumbprint, entry) != 0) {
        GoLogErrorText(
            "CGoSSLCertificateManager::LoadSSLCertificateChain() : Can't find certificate with "
            "thumbprint: ",
            thumbprint);
        return E_FAIL;
    }

    CGoRefPtr<CSSLCertificate> loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    // Only a certificate that did not parse ends things here. A failed key is reported only after
    // the chain has verified.
    const bool withKey = loaded->InitFromCertAndKey(entry.certificate, entry.privateKey);
    if (loaded->GetCertificate() == nullptr) {
        GoLogErrorText(
            "CGoSSLCertificateManager::LoadSSLCertificateChain() : Can't find certificate with "
            "thumbprint: ",
            thumbprint);
        return E_FAIL;
    }
    std::unique_ptr<X509_STORE, StoreFree> roots(X509_STORE_new());
    StackPtr rootList(sk_X509_new_null());
    // Errors opening ROOT or CA are ignored; a missing store simply leaves verification below with
    // less to build on.
    AddSystemStoreCertificates(currentUser, "ROOT", rootList.get());
    // X509_STORE_add_cert takes its own reference, so rootList still frees its copies on return.
    for (int i = 0; i < sk_X509_num(rootList.get()); ++i)
        X509_STORE_add_cert(roots.get(), sk_X509_value(rootList.get(), i));
    StackPtr intermediates(sk_X509_new_null());
    AddSystemStoreCertificates(currentUser, "CA", intermediates.get());
    std::unique_ptr<X509_STORE_CTX, StoreContextFree> context(X509_STORE_CTX_new());
    if (!context ||
        X509_STORE_CTX_init(context.get(), roots.get(), loaded->GetCertificate(), intermediates.get()) != 1 ||
        X509_verify_cert(context.get()) != 1) {
        GoLogErrorText(
            "CGoSSLCertificateManager::LoadSSLCertificateChain() : Can't find certificate chain for "
            "cert: ",
            thumbprint);
        return E_FAIL;
    }
    if (!withKey) {
        GoLogErrorText(
            "CGoSSLCertificateManager::LoadSSLCertificateChain() : Can't init certificate with "
            "thumbprint: ",
            thumbprint);
        return E_FAIL;
    }
    // get1_chain returns a new stack with references, leaf first and then its issuers. After the
    // leaf is shifted off, the chain starts at its issuer, and target takes the stack over.
    STACK_OF(X509)* verified = X509_STORE_CTX_get1_chain(context.get());
    X509_free(sk_X509_shift(verified));  // the certificate itself
    X509* certificate = loaded->GetCertificate();
    EVP_PKEY* key = loaded->GetPrivateKey();
    // The references handed to Assign; loaded keeps and later drops its own.
    X509_up_ref(certificate);
    EVP_PKEY_up_ref(key);
    target->Assign(certificate, key, verified);
    return S_OK;
}

EVP_PKEY* GoSSLCertificateManager::generate_pkey()
{
    // Uses the library's default public exponent. A null result is logged here, and the callers
    // log again.
    EVP_PKEY* key = EVP_RSA_gen(kKeyBits);
    if (key == nullptr) {
        GoLogErrorText("CGoSSLCertificateManager::generate_pkey(): Unable to generate ", kKeyBits, "-bit RSA key.");
    }
    return key;
}

// The new key goes into the certificate and also signs it with SHA-256. On success the caller owns
// one reference to each output. On failure the outputs are untouched and everything made is freed.
bool GoSSLCertificateManager::generate_CA_cert(X509** certificate, EVP_PKEY** key, int serial, const char* name)
{
    KeyPtr newKey(generate_pkey());
    if (!newKey) {
        GoLogErrorText("GoSSLCertificateManager::generate_CA_cert() : Unable to create EVP_PKEY structure.");
        return false;
    }
    X509Ptr made(X509_new());
    if (!made) {
        GoLogErrorText("GoSSLCertificateManager::generate_CA_cert() : Unable to create X509 structure.");
        return false;
    }
    if (!FillCertificate(made.get(), newKey.get(), nullptr, serial, name, kCaExtensions) ||
        X509_sign(made.get(), newKey.get(), EVP_sha256()) <= 0) {
        GoLogErrorText("GoSSLCertificateManager::generate_CA_cert() : Error signing certificate.");
        return false;
    }
    *certificate = made.release();
    *key = newKey.release();
    return true;
}

// Shared by the client and server variants: kind picks the extension set, and caller only names
// the log lines.
bool GoSSLCertificateManager::GenerateSigned(Kind kind, X509** certificate, EVP_PKEY** key, X509* caCertificate,
                                             EVP_PKEY* caKey, int serial, const char* name, const char* caller)
{
    if (caCertificate == nullptr || caKey == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::", caller,
                       "() : Failed generate certificate, because CA does not exist.");
        return false;
    }
    KeyPtr newKey(generate_pkey());
    if (!newKey) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : Unable to create EVP_PKEY structure.");
        return false;
    }
    X509Ptr made(X509_new());
    if (!made) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : Unable to create X509 structure.");
        return false;
    }
    // Any kind other than Client gets the server set.
    const ExtensionSet& extensions = kind == Kind::Client ? kClientExtensions : kServerExtensions;
    if (!FillCertificate(made.get(), newKey.get(), caCertificate, serial, name, extensions)) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : Error signing certificate.");
        return false;
    }
    // The CA pair must match before signing, or the new certificate would not verify against the
    // CA certificate.
    if (X509_check_private_key(caCertificate, caKey) != 1) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : CA certificate and CA private key do not match\n");
        return false;
    }
    if (X509_sign(made.get(), caKey, EVP_sha256()) <= 0) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : Error signing certificate.");
        return false;
    }
    *certificate = made.release();
    *key = newKey.release();
    return true;
}

bool GoSSLCertificateManager::generate_client_cert(X509** certificate, EVP_PKEY** key, X509* caCertificate,
                                                   EVP_PKEY* caKey, int serial, const char* name)
{
    return GenerateSigned(Kind::Client, certificate, key, caCertificate, caKey, serial, name, "generate_client_cert");
}

bool GoSSLCertificateManager::generate_server_cert(X509** certificate, EVP_PKEY** key, X509* caCertificate,
                                                   EVP_PKEY* caKey, int serial, const char* name)
{
    return GenerateSigned(Kind::Server, certificate, key, caCertificate, caKey, serial, name, "generate_server_cert");
}

// target gets the pair with no chain; serial and name go straight into the certificate.
HRESULT GoSSLCertificateManager::GenerateCACertificate(CSSLCertificate* target, const char* name, int serial)
{
    if (target == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::GenerateCACertificate() : CA is NULL.");
        return E_FAIL;
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    if (!generate_CA_cert(&certificate, &key, serial, name)) {
        GoLogErrorText("GoSSLCertificateManager::GenerateCACertificate() : Failed generate CA cert.", name);
        return E_FAIL;
    }
    target->Assign(certificate, key, nullptr);
    return S_OK;
}

// Builds a client or server certificate signed by ca's key and assigns it with a one-element chain
// holding the CA certificate.
HRESULT GoSSLCertificateManager::GenerateSignedInto(Kind kind, CSSLCertificate* target, CSSLCertificate* ca,
                                                    const char* name, int serial)
{
    const char* caller = kind == Kind::Client ? "GenerateClientSSLCertificate" : "GenerateServerSSLCertificate";
    if (target == nullptr || ca == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : CA or Cert is NULL.");
        return E_FAIL;
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    const bool made =
        kind == Kind::Client
            ? generate_client_cert(&certificate, &key, ca->GetCertificate(), ca->GetPrivateKey(), serial, name)
            : generate_server_cert(&certificate, &key, ca->GetCertificate(), ca->GetPrivateKey(), serial, name);
    if (!made) {
        GoLogErrorText("GoSSLCertificateManager::", caller, "() : Failed generate cert ", name);
        return E_FAIL;
    }
    // A fresh stack with an extra reference to the CA certificate, so target's chain does not
    // depend on ca staying alive.
    STACK_OF(X509)* chain = sk_X509_new_null();
    X509_up_ref(ca->GetCertificate());
    sk_X509_push(chain, ca->GetCertificate());
    target->Assign(certificate, key, chain);
    return S_OK;
}

HRESULT GoSSLCertificateManager::GenerateClientSSLCertificate(CSSLCertificate* target, CSSLCertificate* ca,
                                                              const char* name, int serial)
{
    return GenerateSignedInto(Kind::Client, target, ca, name, serial);
}

HRESULT GoSSLCertificateManager::GenerateServerSSLCertificate(CSSLCertificate* target, CSSLCertificate* ca,
                                                              const char* name, int serial)
{
    return GenerateSignedInto(Kind::Server, target, ca, name, serial);
}

// PKCS12_create's zeros select the library's default algorithms, iteration counts and key usage.
// bytes is cleared first and stays empty on failure.
bool GoSSLCertificateManager::cert_to_PKCS12(X509* certificate, EVP_PKEY* key, STACK_OF(X509) * chain,
                                             std::vector<BYTE>& bytes, const std::string& password, bool base64)
{
    bytes.clear();
    std::unique_ptr<PKCS12, Pkcs12Free> p12(
        PKCS12_create(password.c_str(), kFriendlyName, key, certificate, chain, 0, 0, 0, 0, 0));
    if (!p12) {
        GoLogErrorText("GoSSLCertificateManager::cert_to_PKCS12() : Error creating PKCS12 structure.");
        return false;
    }
    BIO* memory = BIO_new(BIO_s_mem());
    std::unique_ptr<BIO, BioChainFree> chainBio(memory);
    // With base64, the DER goes through a base64 filter pushed on the memory BIO. The flush writes
    // the last partial group, which would otherwise be lost.
    if (base64) chainBio.reset(BIO_push(BIO_new(BIO_f_base64()), chainBio.release()));
    i2d_PKCS12_bio(chainBio.get(), p12.get());
    (void)BIO_flush(chainBio.get());
    char* data = nullptr;
    // Read from memory, the bottom BIO, which still holds what came through the filter.
    const long length = BIO_get_mem_data(memory, &data);
    if (length <= 0) {
        GoLogErrorText("GoSSLCertificateManager::cert_to_PKCS12() : buff_size = ", length);
        return false;
    }
    bytes.assign(data, data + length);
    return true;
}

// Returns 1 with the outputs set, -1 when the MAC does not verify with the password, and 0 when
// the bytes are no PKCS#12 or will not parse. Checking the MAC first tells a wrong password apart
// from damaged data.
int GoSSLCertificateManager::PKCS12_to_cert(X509** certificate, EVP_PKEY** key, STACK_OF(X509) * *chain,
                                            const std::vector<BYTE>& bytes, const std::string& password, bool base64)
{
    std::unique_ptr<BIO, BioChainFree> input(BIO_new_mem_buf(bytes.data(), static_cast<int>(bytes.size())));
    // The base64 filter goes on top, so the memory bytes are decoded as they are read.
    if (base64) input.reset(BIO_push(BIO_new(BIO_f_base64()), input.release()));
    std::unique_ptr<PKCS12, Pkcs12Free> p12(input ? d2i_PKCS12_bio(input.get(), nullptr) : nullptr);
    if (!p12) {
        GoLogErrorText("GoSSLCertificateManager::PKCS12_to_cert() : Error reading PKCS12 from buffer");
        return 0;
    }
    // -1 as the length: the password is a NUL-terminated string.
    if (PKCS12_verify_mac(p12.get(), password.c_str(), -1) != 1) {
        GoLogErrorText("GoSSLCertificateManager::PKCS12_to_cert() : password invalidated ");
        return -1;
    }
    if (PKCS12_parse(p12.get(), password.c_str(), key, certificate, chain) != 1) {
        GoLogErrorText("GoSSLCertificateManager::PKCS12_to_cert() : Error parsing PKCS12");
        return 0;
    }
    return 1;
}

HRESULT GoSSLCertificateManager::ExportCertificate(CSSLCertificate* certificate, std::vector<BYTE>& bytes)
{
    // The transport's own form, base64 PKCS#12 under the transport password, which the
    // one-argument ImportCertificate reads back.
    return ExportCertificate(certificate, GoGetTransportCertificatePassword(), bytes, true);
}

HRESULT GoSSLCertificateManager::ExportCertificate(CSSLCertificate* certificate, const std::string& password,
                                                   std::vector<BYTE>& bytes, bool base64)
{
    if (certificate == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::ExportCertificate() : Failed export, cert = NULL");
        return E_FAIL;
    }
    if (!cert_to_PKCS12(certificate->GetCertificate(), certificate->GetPrivateKey(), certificate->GetChain(), bytes,
                        password, base64)) {
        GoLogErrorText("GoSSLCertificateManager::ExportCertificate() : Failed export cert.");
        return E_FAIL;
    }
    return S_OK;
}

HRESULT GoSSLCertificateManager::ImportCertificate(CSSLCertificate* target, const std::vector<BYTE>& bytes)
{
    if (target == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::ImportCertificate() : Failed import, cert = NULL");
        return E_FAIL;
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509)* chain = nullptr;
    // Always base64 and the transport password, to match the one-argument ExportCertificate.
    const int read = PKCS12_to_cert(&certificate, &key, &chain, bytes, GoGetTransportCertificatePassword(), true);
    if (read != 1) {
        // -1 from PKCS12_to_cert becomes the invalid-password HRESULT; anything else becomes
        // E_FAIL.
        const HRESULT hr = read == -1 ? kInvalidPassword : E_FAIL;
        GoLogErrorText("GoSSLCertificateManager::ImportCertificate() : Failed import cert. Error = ", std::hex,
                       static_cast<DWORD>(hr));
        return hr;
    }
    // parsed frees the parsed chain and its references on return, while the ordered copy holds its
    // own for target.
    StackPtr parsed(chain);
    target->Assign(certificate, key, OrderChain(certificate, chain));
    return S_OK;
}

HRESULT GoSSLCertificateManager::ImportCertificate(CSSLCertificate* target, const std::string& text)
{
    // The text's bytes are taken as they are. Any failure, the password one included, comes back
    // as E_FAIL.
    const HRESULT hr = ImportCertificate(target, std::vector<BYTE>(text.begin(), text.end()));
    if (FAILED(hr)) {
        GoLogErrorText("GoSSLCertificateManager::ImportCertificate() : Failed import cert");
        return E_FAIL;
    }
    return hr;
}

HRESULT GoSSLCertificateManager::InstallSSLCertificateToStore(CSSLCertificate* certificate, bool currentUser)
{
    if (certificate == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::InstallSSLCertificateToStore() : installation failed, cert = NULL");
        return E_FAIL;
    }
    const std::string password = GoGetTransportCertificatePassword();
    std::vector<BYTE> bytes;
    // DER, not base64, since install_cert_from_PKCS12 parses raw DER.
    if (!cert_to_PKCS12(certificate->GetCertificate(), certificate->GetPrivateKey(), certificate->GetChain(), bytes,
                        password, false)) {
        GoLogErrorText(
            "GoSSLCertificateManager::InstallSSLCertificateToStore() : convertation 'cert to PKCS12' "
            "failed.");
        return E_FAIL;
    }
    if (!install_cert_from_PKCS12(password, bytes, currentUser)) {
        GoLogErrorText(
            "GoSSLCertificateManager::InstallSSLCertificateToStore() : certificate was not installed in "
            "system store.");
        return E_FAIL;
    }
    return S_OK;
}

// Parses the DER PKCS#12 and orders its chain from the certificate's issuer outwards, adding the
// certificate itself last. Each item then goes into a store chosen by its place in that list.
bool GoSSLCertificateManager::install_cert_from_PKCS12(const std::string& password, const std::vector<BYTE>& bytes,
                                                       bool currentUser)
{
    const unsigned char* p = bytes.data();
    std::unique_ptr<PKCS12, Pkcs12Free> p12(d2i_PKCS12(nullptr, &p, static_cast<long>(bytes.size())));
    if (!p12) {
        GoLogErrorText("GoSSLCertificateManager::install_cert_from_PKCS12() : Buffer not PFXBlob");
        return false;
    }
    X509* parsedCertificate = nullptr;
    EVP_PKEY* parsedKey = nullptr;
    STACK_OF(X509)* parsedChain = nullptr;
    // A wrong password and an unparsable body fail alike here, with one log line.
    if (PKCS12_verify_mac(p12.get(), password.c_str(), -1) != 1 ||
        PKCS12_parse(p12.get(), password.c_str(), &parsedKey, &parsedCertificate, &parsedChain) != 1) {
        GoLogErrorText("GoSSLCertificateManager::install_cert_from_PKCS12() : PFXImportCertStore failed");
        return false;
    }
    X509Ptr certificate(parsedCertificate);
    KeyPtr key(parsedKey);
    StackPtr chain(parsedChain);
    StackPtr ordered(OrderChain(certificate.get(), chain.get()));
    std::vector<X509*> imported;
    for (int i = 0; i < sk_X509_num(ordered.get()); ++i) imported.push_back(sk_X509_value(ordered.get(), i));
    if (certificate) imported.push_back(certificate.get());
    if (imported.empty()) {
        GoLogErrorText("GoSSLCertificateManager::install_cert_from_PKCS12() : import certificate not found");
        return false;
    }
    vmplat::CertStore my, ca, root;
    const DWORD myError = my.Open(currentUser, "MY", true);
    const DWORD caError = ca.Open(currentUser, "CA", true);
    const DWORD rootError = root.Open(currentUser, "ROOT", true);
    // All three stores are opened for writing before anything is added, so a store that cannot
    // open means nothing is added to any of them.
    if (myError != 0 || caError != 0 || rootError != 0) {
        GoLogErrorText(
            "CGoSSLCertificateManager::install_cert_from_PKCS12() : System store can't open. "
            "MyCertStore = ",
            myError, ", CACertStore = ", caError, ", RootCertStore = ", rootError, ". Error = ",
            myError != 0   ? myError
            : caError != 0 ? caError
                           : rootError);
        return false;
    }
    bool installed = true;
    for (std::size_t i = 0; i < imported.size(); ++i) {
        const bool last = i + 1 == imported.size();
        // The last item, the certificate, goes to MY, the one before it to ROOT, and the rest to
        // CA. For example, chain [intermediate, root] plus the certificate gives CA, ROOT, MY. A
        // PKCS#12 with the certificate alone puts it in MY only.
        vmplat::CertStore& store = last ? my : i + 2 == imported.size() ? root : ca;
        const char* name = last ? "MY" : i + 2 == imported.size() ? "ROOT" : "CA";
        vmplat::CertStoreEntry entry;
        entry.certificate = DerOf(imported[i]);
        // The SHA-1 thumbprint, the form FindByThumbprint passes to the store for text that is not
        // MD5.
        entry.thumbprint = DigestOf(entry.certificate, EVP_sha1());
        // Only the certificate itself, in MY, carries the private key.
        if (last && imported[i] == certificate.get() && key) entry.privateKey = KeyDerOf(key.get());
        const DWORD error = store.Add(entry);
        // An entry already present counts as installed. Any other failure marks the install
        // failed, but the remaining items are still added.
        if (error != 0 && error != ERROR_FILE_EXISTS) {
            GoLogErrorText("CGoSSLCertificateManager::install_cert_from_PKCS12() : Certificate can't add to '", name,
                           "' store. Err = ", error);
            installed = false;
        }
    }
    return installed;
}

namespace {

// Only a regular file is read or written, never through a link at its name
// and never by waiting on a FIFO.
DWORD ReadWholeFile(const std::string& path, std::vector<BYTE>& bytes)
{
    // Returns 0 with the bytes, or the open error. A read failure is reported as ERROR_READ_FAULT
    // with bytes left empty.
    bytes.clear();
    vmplat::UniqueFd file;
    if (const DWORD error = vmplat::OpenRegularFile(path, O_RDONLY, 0, file)) {
        GoLogErrorText("Failed to create file '", path, "', error = ", error);
        return error;
    }
    if (vmplat::ReadAllFromFd(file.Get(), bytes) != 0) {
        GoLogErrorText("Failed to read from file '", path, "', error = ", static_cast<DWORD>(ERROR_READ_FAULT));
        bytes.clear();
        return ERROR_READ_FAULT;
    }
    return 0;
}

// The file holds the private key: a new one is the owner's alone. It is
// replaced whole (written beside it, flushed, moved over it), so a failure or
// a crash on the way leaves the previous file as it was; and only a regular
// file at the name is replaced: a link, FIFO, device or folder there is no
// file of ours.
bool WriteWholeFile(const std::string& path, const std::vector<BYTE>& bytes)
{
    // lstat does not follow a link, so a link at the name is refused even when it points to a
    // regular file. A name that does not exist yet goes on to Create.
    struct stat at {};
    vmplat::ReplacementFile file(path);
    const DWORD error =
        ::lstat(path.c_str(), &at) == 0 && !S_ISREG(at.st_mode) ? DWORD{ERROR_ACCESS_DENIED} : file.Create(0600);
    if (error != ERROR_SUCCESS) {
        GoLogErrorText("Failed to create file '", path, "', error = ", error);
        return false;
    }
    DWORD written = file.Write(bytes.data(), bytes.size());
    // Commit runs only after a successful Write; an error from either is logged as a write
    // failure.
    if (written == ERROR_SUCCESS) written = file.Commit();
    if (written != ERROR_SUCCESS) {
        GoLogErrorText("Failed to write into file '", path, "', error = ", written);
        return false;
    }
    return true;
}

std::string SubjectText(X509* certificate)
{
    // X509_NAME_oneline writes the slash-separated form, such as "/CN=server", cut to fit the
    // buffer with its NUL.
    char text[1024] = {};
    X509_NAME_oneline(X509_get_subject_name(certificate), text, sizeof text);
    return text;
}

}  // namespace

// Scans the store for the first entry whose one-line subject contains subject anywhere, so
// "CN=host" also matches "CN=host2". With thumbprint set, it reports that entry's thumbprint; with
// target null, it stops there. withKey decides whether the private key is loaded, and operation
// only names the log lines.
HRESULT GoSSLCertificateManager::FindBySubject(bool currentUser, const char* storeName, const std::string& subject,
                                               const char* operation, bool withKey, std::string* thumbprint,
                                               CSSLCertificate* target)
{
    const std::string name(operation);
    // Only LoadSSLCertificateFromStore logs under the class name without the leading C.
    const std::string prefix =
        (name == "LoadSSLCertificateFromStore" ? "GoSSLCertificateManager::" : "CGoSSLCertificateManager::") + name +
        "() : ";
    vmplat::CertStore store;
    if (const DWORD error = store.Open(currentUser, storeName, false); error != 0) {
        GoLogErrorText(prefix, "System store can't open. Err = ", error);
        return E_FAIL;
    }
    for (const vmplat::CertStoreEntry& listed : store.List()) {
        const unsigned char* p = listed.certificate.data();
        X509Ptr certificate(d2i_X509(nullptr, &p, static_cast<long>(listed.certificate.size())));
        // Entries that do not parse, or whose subject does not contain the text, are skipped
        // without an error.
        if (!certificate || SubjectText(certificate.get()).find(subject) == std::string::npos) continue;
        if (thumbprint != nullptr) *thumbprint = listed.thumbprint;
        if (target == nullptr) return S_OK;
        vmplat::CertStoreEntry entry;
        auto loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
        // The match is fetched again by its thumbprint, with its key only when withKey.
        const bool ok = store.Find(listed.thumbprint, withKey, entry) == 0 &&
                        (withKey ? loaded->InitFromCertAndKey(entry.certificate, entry.privateKey)
                                 : loaded->InitFromCertOnly(entry.certificate));
        // A match that cannot be loaded ends the search; later entries with the same subject are
        // not tried.
        if (!ok) {
            GoLogErrorText(prefix, "Can't init certificate with subject: ", subject);
            return E_FAIL;
        }
        X509* own = loaded->GetCertificate();
        EVP_PKEY* key = loaded->GetPrivateKey();
        X509_up_ref(own);
        if (key != nullptr) EVP_PKEY_up_ref(key);
        // No chain is assigned. key is null when withKey is false.
        target->Assign(own, key, nullptr);
        return S_OK;
    }
    GoLogErrorText(prefix, "Can't find certificate with subject: ", subject);
    return E_FAIL;
}

HRESULT GoSSLCertificateManager::LoadSSLCertificateFromStore(CSSLCertificate* target, const std::string& subject)
{
    if (target == nullptr) {
        GoLogErrorText("GoSSLCertificateManager::LoadSSLCertificateFromStore() : Can't load certificate, cert = NULL");
        return E_FAIL;
    }
    // Always the machine's MY store (false), loaded with its key.
    return FindBySubject(false, "MY", subject, "LoadSSLCertificateFromStore", true, nullptr, target);
}

HRESULT GoSSLCertificateManager::LoadCACertificateFromStore(CSSLCertificate* target, const std::string& subject)
{
    if (target == nullptr) {
        GoLogErrorText("CGoSSLCertificateManager::LoadCACertificateFromStore() : Can't load certificate, cert = NULL");
        return E_FAIL;
    }
    // The machine's ROOT store, certificate only, so target gets no key.
    return FindBySubject(false, "ROOT", subject, "LoadCACertificateFromStore", false, nullptr, target);
}

HRESULT GoSSLCertificateManager::DeleteSSLCertificateFromStore(bool currentUser, const std::string& storeName,
                                                               const std::string& subject)
{
    std::string thumbprint;
    // Only the first entry whose subject contains the text is found, so only that one is deleted.
    if (FindBySubject(currentUser, storeName.c_str(), subject, "DeleteSSLCertificateFromStore", false, &thumbprint,
                      nullptr) != S_OK) {
        return E_FAIL;
    }
    vmplat::CertStore store;
    // Reopened with write access for the delete; a failure to open and a failure to delete are
    // reported alike.
    if (store.Open(currentUser, storeName, true) != 0 || store.Delete(thumbprint) != 0) {
        GoLogErrorText("CGoSSLCertificateManager::DeleteSSLCertificateFromStore() : The deletion of the certificate '",
                       subject, "' failed.");
        return E_FAIL;
    }
    GoLogErrorText("CGoSSLCertificateManager::DeleteSSLCertificateFromStore() : The certificate '", subject,
                   "' has been deleted");
    return S_OK;
}

// Loads the MY certificate by thumbprint with its key and checks that it is valid now. It then
// looks in ROOT (the machine's, then the user's) for the certificate whose subject is the issuer's
// name and whose key verifies the signature. target gets the certificate and key; caTarget gets
// the CA certificate alone.
HRESULT GoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore(bool currentUser, const std::string& thumbprint,
                                                                     CSSLCertificate* target, CSSLCertificate* caTarget)
{
    if (thumbprint.empty()) {
        GoLogErrorText(
            "GoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : Can't load certificate, because "
            "thumbprint is invalid.");
        return E_FAIL;
    }
    if (target == nullptr || caTarget == nullptr) {
        GoLogErrorText(
            "GoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : Can't load certificate, cert = NULL");
        return E_FAIL;
    }
    constexpr const char* kPrefix = "CGoSSLCertificateManager::LoadSSLCertificateAndHisCAFromStore() : ";
    vmplat::CertStore my;
    if (const DWORD error = my.Open(currentUser, "MY", false); error != 0) {
        GoLogErrorText(kPrefix, "System store 'MY' can't open. Err = ", error);
        return E_FAIL;
    }
    vmplat::CertStoreEntry entry;
    X509Ptr certificate;
    if (FindByThumbprint(my, thumbprint, entry) == 0) {
        const unsigned char* p = entry.certificate.data();
        certificate.reset(d2i_X509(nullptr, &p, static_cast<long>(entry.certificate.size())));
    }
    if (!certificate) {
        GoLogErrorText(kPrefix, "Can't find certificate with thumbprint: ", thumbprint);
        return E_FAIL;
    }
    // X509_cmp_current_time gives 1 for a time after now, -1 for one before, and 0 on error. A
    // notBefore still to come, an expired notAfter or an unreadable time therefore fails.
    if (X509_cmp_current_time(X509_get0_notBefore(certificate.get())) >= 0 ||
        X509_cmp_current_time(X509_get0_notAfter(certificate.get())) <= 0) {
        GoLogErrorText(kPrefix, "Filed verify certificate with thumbprint: ", thumbprint);
        return E_FAIL;
    }
    StackPtr roots(sk_X509_new_null());
    if (const DWORD error = AddSystemStoreCertificates(currentUser, "ROOT", roots.get()); error != 0) {
        GoLogErrorText(kPrefix, "System store 'ROOT' can't open. Err = ", error);
        return E_FAIL;
    }
    X509* ca = nullptr;
    // A refused candidate is no error of the caller's: its traces leave the
    // thread's error queue, which the TLS steps log.
    ERR_set_mark();
    // The first candidate that matches wins, and the loop stops once ca is set.
    for (int i = 0; i < sk_X509_num(roots.get()) && ca == nullptr; ++i) {
        X509* candidate = sk_X509_value(roots.get(), i);
        if (X509_NAME_cmp(X509_get_subject_name(candidate), X509_get_issuer_name(certificate.get())) == 0 &&
            X509_verify(certificate.get(), X509_get0_pubkey(candidate)) == 1) {
            ca = candidate;
        }
    }
    // Drops only the errors pushed since the mark; older ones stay in the queue.
    ERR_pop_to_mark();
    if (ca == nullptr) {
        GoLogErrorText(kPrefix, "Can't find CA certificate for: ", thumbprint);
        return E_FAIL;
    }
    auto loaded = CGoRefPtr<CSSLCertificate>::Adopt(new CSSLCertificate);
    if (!loaded->InitFromCertAndKey(entry.certificate, entry.privateKey)) {
        GoLogErrorText(kPrefix, "Can't init certificate with thumbprint: ", thumbprint);
        return E_FAIL;
    }
    X509_up_ref(loaded->GetCertificate());
    EVP_PKEY_up_ref(loaded->GetPrivateKey());
    target->Assign(loaded->GetCertificate(), loaded->GetPrivateKey(), nullptr);
    // ca belongs to roots, which frees it on return; this extra reference is the one caTarget
    // keeps.
    X509_up_ref(ca);
    caTarget->Assign(ca, nullptr, nullptr);
    return S_OK;
}

// Reads a DER (not base64) PKCS#12 file under the caller's password. target gets the certificate,
// the key and the chain ordered issuer first.
HRESULT GoSSLCertificateManager::LoadSSLCertificateFromFilePKCS12(CSSLCertificate* target, const std::string& path,
                                                                  const std::string& password)
{
    if (target == nullptr) {
        GoLogErrorText(
            "GoSSLCertificateManager::LoadSSLCertificateFromFilePKCS12() : Can't load certificate, cert = NULL");
        return E_FAIL;
    }
    std::vector<BYTE> bytes;
    if (ReadWholeFile(path, bytes) != 0) {
        GoLogErrorText("GoSSLCertificateManager::LoadSSLCertificateFromFilePKCS12() : Failed load cert from file.");
        return E_FAIL;
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int read = PKCS12_to_cert(&certificate, &key, &chain, bytes, password, false);
    // -1 is a password that did not verify the MAC, and it gets its own HRESULT.
    if (read != 1) {
        const HRESULT hr = read == -1 ? kInvalidPassword : E_FAIL;
        GoLogErrorText("GoSSLCertificateManager::LoadSSLCertificateFromFilePKCS12() : Failed parse cert. Error = ",
                       std::hex, static_cast<DWORD>(hr));
        return hr;
    }
    StackPtr parsed(chain);
    target->Assign(certificate, key, OrderChain(certificate, chain));
    return S_OK;
}

// Writes DER PKCS#12 under the caller's password, replacing any regular file at path as a whole.
HRESULT GoSSLCertificateManager::WriteSSLCertificateToFilePKCS12(CSSLCertificate* certificate, const std::string& path,
                                                                 const std::string& password)
{
    if (certificate == nullptr) {
        GoLogErrorText(
            "GoSSLCertificateManager::WriteSSLCertificateToFilePKCS12() : Can't write certificate, cert = NULL");
        return E_FAIL;
    }
    std::vector<BYTE> bytes;
    if (!cert_to_PKCS12(certificate->GetCertificate(), certificate->GetPrivateKey(), certificate->GetChain(), bytes,
                        password, false)) {
        GoLogErrorText("GoSSLCertificateManager::WriteSSLCertificateToFilePKCS12() : Failed export cert.");
        return E_FAIL;
    }
    if (!WriteWholeFile(path, bytes)) {
        GoLogErrorText("GoSSLCertificateManager::WriteSSLCertificateToFilePKCS12() : Can't write certificate into file",
                       path);
        return E_FAIL;
    }
    return S_OK;
}

// Parses the file only to test the password. The parsed objects are freed whatever the result, and
// each of these free calls accepts null.
HRESULT GoSSLCertificateManager::VerifySSLCertificatePassword(const std::string& path, const std::string& password)
{
    std::vector<BYTE> bytes;
    if (ReadWholeFile(path, bytes) != 0) {
        GoLogErrorText("GoSSLCertificateManager::VerifySSLCertificatePassword() : Failed load cert from file.");
        return E_FAIL;
    }
    X509* certificate = nullptr;
    EVP_PKEY* key = nullptr;
    STACK_OF(X509)* chain = nullptr;
    const int read = PKCS12_to_cert(&certificate, &key, &chain, bytes, password, false);
    X509_free(certificate);
    EVP_PKEY_free(key);
    sk_X509_pop_free(chain, X509_free);
    if (read == 1) return S_OK;
    const HRESULT hr = read == -1 ? kInvalidPassword : E_FAIL;
    GoLogErrorText("GoSSLCertificateManager::VerifySSLCertificatePassword() : Password invalidated. Error = ", std::hex,
                   static_cast<DWORD>(hr));
    return hr;
}
