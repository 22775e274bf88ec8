/*
 * Implements traffic method 1 by copying each block unchanged in both directions, through a helper
 * that can also XOR each byte with its index.
 */
#include "ZiVir/xmlrpc/traffic/CopyMethodEncryption.h"

HRESULT CCopyMethodEncryption::CopyBlock(const BYTE* input, LONG inputLength, BYTE* output, LONG* size,
                                         bool xorWithIndex)
{
    if (!IsUsable(input, inputLength, output, size)) return E_FAIL;
    const bool fits = *size >= inputLength;
    *size = inputLength;
    if (!fits) return TYPE_E_BUFFERTOOSMALL;
    for (LONG i = 0; i < inputLength; ++i) {
        // With xorWithIndex, byte i is XORed with i modulo 256, so byte 300 meets 44; applying it
        // twice gives the input back.
        output[i] = xorWithIndex ? static_cast<BYTE>(input[i] ^ static_cast<BYTE>(i % 256)) : input[i];
    }
    return S_OK;
}

HRESULT CCopyMethodEncryption::EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    return CopyBlock(input, inputLength, output, size, false);
}

HRESULT CCopyMethodEncryption::DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord*)
{
    return CopyBlock(input, inputLength, output, size, false);
}
