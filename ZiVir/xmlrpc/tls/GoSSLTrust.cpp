/*
 * Gives the TLS contexts their trust anchors and their reporting. The machine's "ROOT" store is
 * copied into an OpenSSL store, the verify callback logs each certificate's result under its
 * common name, and the error queue is drained into the log. None of these hold state between
 * calls.
 */
#include "ZiVir/xmlrpc/tls/GoSSLTrust.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "platform/CertStore.h"

#include <openssl/bio.h>
#include <openssl/err.h>

#include <memory>
#include <string>

namespace {

constexpr int kLogCategoryDebug = GoLogCategoryDebug;

struct BioFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
};

// A null certificate gives a fixed text and a subject without a common name an empty string; a
// longer name is cut to the 255 characters the buffer holds.
std::string CommonNameOf(X509* certificate)
{
    if (certificate == nullptr) return "peer no certificate";
    char name[256] = {};
    if (X509_NAME_get_text_by_NID(X509_get_subject_name(certificate), NID_commonName, name, sizeof name) < 0) {
        return {};
    }
    return name;
}

}  // namespace

void GoSSLAddRootStore(X509_STORE* store)
{
    if (store == nullptr) return;
    vmplat::CertStore root;
    if (const DWORD error = root.Open(false, "ROOT", false); error != 0) {
        GoLogErrorText("System store 'ROOT' can't open. Err = ", error);
        return;
    }
    for (const vmplat::CertStoreEntry& entry : root.List()) {
        const unsigned char* p = entry.certificate.data();
        // Each entry is decoded into a fresh object; the store takes its own reference, so this
        // copy is freed right after adding.
        X509* certificate = d2i_X509(nullptr, &p, static_cast<long>(entry.certificate.size()));
        if (certificate == nullptr) continue;
        X509_STORE_add_cert(store, certificate);
        X509_free(certificate);
    }
}

int GoSSLVerifyPeerCallback(int ok, X509_STORE_CTX* context)
{
    const std::string name = CommonNameOf(X509_STORE_CTX_get_current_cert(context));
    const int error = X509_STORE_CTX_get_error(context);
    // When ok is set but the context still carries an error code, the code's text is logged at
    // debug level.
    if (ok == 0) {
        GoLogErrorText("Failed to verify peer certificate: name: ", name, ", verify error = ", error, " : ",
                       X509_verify_cert_error_string(error));
    } else if (error != X509_V_OK) {
        GoLogMessageText(kLogCategoryDebug, "Peer certificate verify OK, name: ", name,
                         ", error status: ", X509_verify_cert_error_string(error));
    } else {
        GoLogMessageText(kLogCategoryDebug, "Peer certificate verify OK, name: ", name);
    }
    return ok;
}

void GoLogSSLErrors()
{
    std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
    // Without a BIO the queue is still emptied, so old errors do not surface in a later report.
    if (!bio) {
        ERR_clear_error();
        return;
    }
    ERR_print_errors(bio.get());
    char* data = nullptr;
    // The memory BIO's text has no terminating zero, so the string is built from the length.
    const long length = BIO_get_mem_data(bio.get(), &data);
    if (length > 0) GoLogErrorText("Stack of ssl errors:\r\n", std::string(data, static_cast<std::size_t>(length)));
}
