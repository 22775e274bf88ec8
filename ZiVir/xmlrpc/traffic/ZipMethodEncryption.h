// Traffic method 3: the block is compressed with zlib (level 1) and
// inflated on the other side.
#pragma once

#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

class CZipMethodEncryption : public CBaseMethodEncryption {
public:
    HRESULT EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
    HRESULT DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
};
