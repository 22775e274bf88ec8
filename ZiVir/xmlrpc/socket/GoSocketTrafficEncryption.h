// The traffic encryption of a blocking socket: a write frames and encrypts
// one block and sends the whole frame; a read hands out the plain bytes of
// a decrypted frame, receiving raw bytes until a frame is whole.
#pragma once

#include "ZiVir/xmlrpc/socket/GoSocketBase.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryption.h"
#include "platform/WinTypes.h"

class CGoSocketTrafficEncryption : public CGoTrafficEncryption {
public:
    CGoSocketTrafficEncryption() = default;

    // Up to size plain bytes: left from the last frame at once, else from
    // the next whole frame. The count (0 when the wait for input failed or
    // the peer closed), or -1 on a fake packet, a failed decryption or a
    // failed receive.
    int Read(CGoSocketBase* socket, void* buffer, int size, DWORD timeoutMs);
    // Sends the block as one frame: length, or -1.
    int Write(CGoSocketBase* socket, const void* data, int length, DWORD timeoutMs);
    // Plain bytes of the last frame not yet handed out, or a whole frame
    // parsed with received bytes left behind it: a read needs no wait.
    bool HasBufferedInput();

    // The TLS handshakes on the socket: true once finished. Each wait for
    // the peer is bounded by 12 seconds; a failure is logged ("SSL handshake
    // failed") and leaves no TLS object.
    bool ConnectSSL(CGoSocketBase* socket);
    bool AcceptSSL(CGoSocketBase* socket);

private:
    static constexpr DWORD kHandshakeTimeoutMs = 12000;

    bool Handshake(CGoSocketBase* socket, bool server);
    bool SendHandshakeOutput(CGoSocketBase* socket, const char* caller);
};
