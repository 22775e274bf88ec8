// The traffic encryption of a connection stream. A write frames and encrypts
// one block and writes the frame with the stream; a read hands out the
// plain bytes of a decrypted frame, reading raw bytes (asynchronously with a
// callback) until a frame is whole. Frames and the stream's documents are
// independent: one frame may end one document and begin the next.
#pragma once

#include "ZiVir/xmlrpc/stream/GoCB_SSLHandshake.h"
#include "ZiVir/xmlrpc/stream/GoCB_TryReadTrafficEncryption.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryption.h"
#include "platform/WinTypes.h"

#include <vector>

class CGoCallBackBase;
class CGoStreamBase;

class CGoStreamTrafficEncryption : public CGoTrafficEncryption, public CGoRawInputSink, public CGoSSLHandshakeSink {
public:
    CGoStreamTrafficEncryption() = default;

    // Plain bytes into buffer: left from an earlier frame at once, else from
    // the next whole frame. With a callback its byte count gets the count
    // and its CallBack the result (a frame that does not parse or decrypt
    // fails it). Without one the read waits (each raw read up to the
    // time-out): 0 with *count, S_FALSE for a fake packet or a closed peer
    // (count 0), E_FAIL when a raw read fails, -1 when decryption fails.
    HRESULT Read(CGoStreamBase* stream, void* buffer, DWORD size, DWORD* count, DWORD timeout,
                 CGoCB_StreamOperation* callback);
    // A raw read of n bytes ended (continuation's step): the count of plain
    // bytes handed out, 0 when another raw read was started (the
    // continuation and its parent then wait for it), -1 on failure.
    LONG OnRead(LONG n, CGoCB_StreamOperation* continuation) override;
    // Writes the block as one frame with the stream; a synchronous success
    // reports the plain length, a callback the frame's byte count. An
    // encoding failure or a missing stream fails the callback too.
    HRESULT Write(CGoStreamBase* stream, const void* data, DWORD length, DWORD* count, DWORD timeout,
                  CGoCallBackBase* callback);

    // Frames and encrypts the block and appends the frame to frames, for a
    // later write of several at once. E_FAIL when encoding fails.
    HRESULT AppendFrame(const void* data, DWORD length, std::vector<BYTE>& frames);

    // The TLS handshakes, each wait for the peer bounded by the time-out.
    // With a callback: true when started; the callback hears 0 once done or
    // E_FAIL (it also hears E_FAIL when nothing could start). Without one:
    // true once done.
    bool ConnectSSL(CGoStreamBase* stream, DWORD timeout, CGoCallBackBase* callback);
    bool AcceptSSL(CGoStreamBase* stream, DWORD timeout, CGoCallBackBase* callback);

    // Steps of the asynchronous handshake (CGoCB_SSLHandshake): the progress
    // after count bytes were read into the scratch buffer, and the next
    // write or read under the step's parent, or its end, for which the step
    // is finished with its base CallBack.
    int FeedHandshakeBytes(LONG count) override;
    HRESULT ContinueHandshake(CGoCB_StreamOperation* step, bool server, DWORD timeout, int progress,
                              BOOL synchronous) override;

private:
    bool Handshake(CGoStreamBase* stream, DWORD timeout, CGoCallBackBase* callback, bool server);
    bool HandshakeWaiting(CGoStreamBase* stream, DWORD timeout, bool server, int progress);
    // Starts an asynchronous raw read into the raw buffer.
    HRESULT ReadRaw(CGoStreamBase* stream, DWORD timeout, CGoCB_StreamOperation* continuation);

    CGoStreamBase* m_pGoStream = nullptr;  // the stream of the last asynchronous read (no reference)
    DWORD m_readTimeout = 10000;
    void* m_destination = nullptr;
    DWORD m_destinationSize = 0;
};
