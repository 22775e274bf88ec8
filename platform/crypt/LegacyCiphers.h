// Ciphers that OpenSSL 3 keeps in its legacy provider (RC4). They are
// fetched from a library context of our own that loads the legacy and the
// default provider, so the process-wide default context and its
// configuration stay as they are. Where the program's folder carries
// "lib/ossl-modules" (the self-contained layout), the legacy provider is
// loaded from there and never from the system's module folder.
#pragma once

#include <openssl/evp.h>

namespace vmplat::crypt {

// Null when the legacy provider cannot be loaded. Lives until the process
// ends.
const EVP_CIPHER* LegacyRc4Cipher();

}  // namespace vmplat::crypt
