/*
 * Wipes a buffer with OPENSSL_cleanse, skipping null pointers and zero sizes.
 */
#include "platform/crypt/SecureBytes.h"

#include <openssl/crypto.h>

namespace vmplat::crypt {

void WipeBytes(void* data, std::size_t size)
{
    if (data != nullptr && size != 0) OPENSSL_cleanse(data, size);
}

}  // namespace vmplat::crypt
