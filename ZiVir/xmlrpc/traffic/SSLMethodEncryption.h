// Traffic method 4: TLS 1.2 records carried in packet frames. Encrypting
// writes the block into the connection's TLS object and takes its records
// from the write BIO; decrypting feeds the frame body into the read BIO and
// reads the plain bytes of every record it completes.
#pragma once

#include "ZiVir/xmlrpc/traffic/BaseMethodEncryption.h"

class CSSLMethodEncryption : public CBaseMethodEncryption {
public:
    HRESULT EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
    HRESULT DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) override;
};
