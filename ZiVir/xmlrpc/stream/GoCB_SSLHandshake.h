// One step of an asynchronous TLS handshake on a connection stream: the read
// of the peer's next flight or the write of the own one has ended. It feeds
// what was read into the handshake and starts the next write or read under
// the same parent; the parent hears the end: 0 once the handshake is done,
// E_FAIL when it failed ("SSL handshake failed") or the peer closed.
#pragma once

#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "platform/WinTypes.h"

// The handshake the steps drive: the stream's traffic encryption (see
// CGoStreamTrafficEncryption::FeedHandshakeBytes and ContinueHandshake).
class CGoSSLHandshakeSink {
public:
    virtual int FeedHandshakeBytes(LONG count) = 0;
    virtual HRESULT ContinueHandshake(CGoCB_StreamOperation* step, bool server, DWORD timeout, int progress,
                                      BOOL synchronous) = 0;

protected:
    ~CGoSSLHandshakeSink() = default;
};

class CGoCB_SSLHandshake : public CGoCB_StreamOperation {
public:
    enum Step { kRead, kWrite };

    // progress: how the handshake stood when the write was started.
    CGoCB_SSLHandshake(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                       CGoSSLHandshakeSink* encryption, DWORD timeout, bool server, Step step, int progress);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoSSLHandshakeSink* m_encryption;  // the stream's member: the stream is held
    DWORD m_timeout;
    bool m_server;
    Step m_step;
    int m_progress;
};
