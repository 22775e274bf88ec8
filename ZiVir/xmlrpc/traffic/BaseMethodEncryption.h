// A traffic method: it turns one block of a connection's bytes into the body
// of one packet frame and back. The methods are shared by all connections
// (the traffic encryption manager hands them out with a reference).
//
// On entry *size holds the output's capacity; on return the bytes produced,
// or, with TYPE_E_BUFFERTOOSMALL, the capacity the method wants. A null
// input, an input length below 1 or a null output gives E_FAIL.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

struct bio_st;
struct ssl_st;

// The output is too small; *size says how much the method wants.
constexpr HRESULT TYPE_E_BUFFERTOOSMALL = MakeHResult(0x80028016u);

// Traffic method ids, as the greeting and the log carry them.
constexpr LONG kGoTrafficMethodNone = 0;
constexpr LONG kGoTrafficMethodCopy = 1;
constexpr LONG kGoTrafficMethodXor = 2;
constexpr LONG kGoTrafficMethodZip = 3;
constexpr LONG kGoTrafficMethodTls = 4;

// What the TLS method works on, built per call by its caller: the connection
// object, the BIO of bytes from the peer and the BIO of bytes for it, and
// whether the input was fed in an earlier call for the same block.
struct GoTlsRecord {
    ssl_st* ssl = nullptr;
    bio_st* readBio = nullptr;
    bio_st* writeBio = nullptr;
    LONG retry = 0;
};

class CBaseMethodEncryption : public CGoRefCounter {
public:
    CBaseMethodEncryption() = default;
    ~CBaseMethodEncryption() override = default;

    virtual HRESULT EncryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) = 0;
    virtual HRESULT DecryptBuff(const BYTE* input, LONG inputLength, BYTE* output, LONG* size, GoTlsRecord* tls) = 0;

protected:
    static bool IsUsable(const BYTE* input, LONG inputLength, const BYTE* output, const LONG* size)
    {
        return input != nullptr && inputLength >= 1 && output != nullptr && size != nullptr;
    }
};
