/*
 * Starts OpenSSL with its error texts loaded; clean-up does nothing.
 */
#include "ZiVir/xmlrpc/tls/GoSSLLibrary.h"

#include <openssl/ssl.h>

bool GoSSLInitialize()
{
    return OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr) == 1;
}

void GoSSLCleanup() {}
