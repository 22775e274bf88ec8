// The continuation of one raw read of a traffic-encrypted fill: it hands the
// bytes to the traffic encryption, which either completes the fill (the
// parent's byte count gets the plain bytes) or starts the next raw read with
// this same continuation.
#pragma once

#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

// Where the continuation hands the raw bytes it read: the stream's traffic
// encryption (see CGoStreamTrafficEncryption::OnRead).
class CGoRawInputSink {
public:
    virtual LONG OnRead(LONG n, CGoCB_StreamOperation* continuation) = 0;

protected:
    ~CGoRawInputSink() = default;
};

class CGoCB_TryReadTrafficEncryption : public CGoCB_StreamOperation {
public:
    // The parent must be a stream operation (it receives the count). The
    // timeout is the raw read's, which that read already carries.
    CGoCB_TryReadTrafficEncryption(CGoCB_StreamOperation* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                                   DWORD timeout, CGoRawInputSink* encryption);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoCB_StreamOperation* const m_parentOperation;
    CGoRawInputSink* const m_encryption;  // the stream's own: no reference
};
