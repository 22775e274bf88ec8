/*
 * Both directions call CCopyMethodEncryption::CopyBlock with its last argument true, so encrypting
 * and decrypting run the same transform and ignore the TLS record.
 */
#include "ZiVir/xmlrpc/traffic/XorMethodEncryption.h"

#include "ZiVir/xmlrpc/traffic/CopyMethodEncryption.h"

HRESULT CXorMethodEncryption::EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    return CCopyMethodEncryption::CopyBlock(input, inputLength, output, size, true);
}

HRESULT CXorMethodEncryption::DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    return CCopyMethodEncryption::CopyBlock(input, inputLength, output, size, true);
}
