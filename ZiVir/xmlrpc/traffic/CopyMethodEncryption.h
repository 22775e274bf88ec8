// Traffic method 1: the block is copied as it is.
#pragma once

#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

class CCopyMethodEncryption : public CBaseMethodEncryption {
public:
    HRESULT EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
    HRESULT DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;

    // Copies into output when it holds inputLength bytes, else
    // TYPE_E_BUFFERTOOSMALL; *size becomes inputLength either way. The XOR
    // method shares it.
    static HRESULT CopyBlock(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, bool xorWithIndex);
};
