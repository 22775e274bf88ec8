// Traffic method 2: byte i of the block is XORed with i mod 256; the same
// operation undoes it.
#pragma once

#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

class CXorMethodEncryption : public CBaseMethodEncryption {
public:
    HRESULT EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
    HRESULT DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
};
