// What the TLS contexts trust and how they report: peers are trusted through
// our "ROOT" store and the certificate's own chain only, never through the
// system's public CA bundle; the verify callback only logs OpenSSL's verdict.
#pragma once

#include <openssl/x509.h>

// Adds every certificate of the machine's "ROOT" store (both stores in one
// folder under VM_REGISTRY_DIR) to the OpenSSL store; undecodable ones are
// skipped.
void GoSSLAddRootStore(X509_STORE* store);
// Logs the outcome for the certificate being checked and returns ok.
int GoSSLVerifyPeerCallback(int ok, X509_STORE_CTX* context);
// Writes OpenSSL's error queue into the log (and empties it).
void GoLogSSLErrors();
