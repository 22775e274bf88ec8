// A blocking IPv4 TCP socket with a 1024-byte input and output buffer,
// millisecond time-outs (0xFFFFFFFF waits without limit, 0 polls) and an
// optional traffic encryption through which reads and writes pass once a
// method is chosen and encryption enabled. Results: 0, a Winsock error
// number (10060 for the socket's own time-outs), E_FAIL where stated.
//
// Where it differs: poll stands in for select, so any descriptor number
// works; a Connect on an object that holds a socket closes it first, and a
// socket of a failed Connect or Listen is closed at once; an empty or
// malformed dotted host text fails with 10022; sends never raise SIGPIPE.
// The connect time-out of the system applies, as the time-out argument of
// Connect is not used.
#pragma once

#include "ZiVir/rtl/object/GoLiveObjectCounters.h"
#include "ZiVir/xmlrpc/socket/GoSocketBase.h"
#include "ZiVir/xmlrpc/socket/GoSocketTrafficEncryption.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string>

class CGoSocket : public CGoSocketBase {
public:
    static constexpr int kBufferSize = 1024;

    CGoSocket();
    ~CGoSocket() override;
    CGoSocket(const CGoSocket&) = delete;
    CGoSocket& operator=(const CGoSocket&) = delete;

    // Takes the socket as its own. 0.
    int Attach(SOCKET socket);
    SOCKET GetHandle() const override { return m_socket; }
    int GetPort() const { return m_port; }
    const std::string& GetPeerAddress() const { return m_peerAddress; }

    // Connects to host (dotted text or a name) and port with TCP_NODELAY.
    int Connect(const char* host, int port, DWORD timeoutMs);
    // Listens on all local addresses (backlog 5); E_FAIL when a socket is
    // held.
    int Listen(int port);
    // Waits for one connection and hands it out as a new object the caller
    // owns; *newSocket stays null on failure.
    int Accept(CGoSocket** newSocket, DWORD timeoutMs);

    // In: bytes wanted; out: bytes delivered. A closed peer gives E_FAIL
    // (1 on the encryption path).
    int Read(char* buffer, int* length, DWORD timeoutMs);
    // In: bytes offered; out: bytes taken. Sends only when the output buffer
    // fills: a message ends with Flush.
    int Write(const char* data, int* length, DWORD timeoutMs);
    // Sends the output buffer, which is empty afterwards even on failure.
    int Flush(DWORD timeoutMs, int* sent);
    // Refills the input buffer once; 1 when the encryption path got nothing.
    int Receive(DWORD timeoutMs);
    int WaitReadable(DWORD timeoutMs) override;
    int WaitWritable(DWORD timeoutMs) override;
    int HasBufferedInput();
    // Shuts down and closes the socket. 0.
    int CloseSocket();

    int SetEncryptionMethod(int id);
    int GetEncryptionMethod();
    void EnableEncryption(int flag) { m_encryptionEnabled = flag; }
    int IsEncryptionEnabled() const { return m_encryptionEnabled; }
    // The TLS handshakes: 1 success, 0 failure.
    int ConnectSSL();
    int AcceptSSL();

private:
    bool UsesEncryption();
    int Wait(short events, DWORD timeoutMs);
    // Closes a socket that a failed Connect or Listen made; returns error.
    int Fail(DWORD error);

    CGoSocketTrafficEncryption m_trafficEncryption;  // first: constructed first, destroyed last
    int m_encryptionEnabled = 0;
    int m_port = 0;
    std::string m_peerAddress;
    SOCKET m_socket = INVALID_SOCKET;
    std::unique_ptr<char[]> m_input;
    int m_inputFilled = 0;
    int m_inputCursor = 0;
    std::unique_ptr<char[]> m_output;
    int m_outputFilled = 0;
    CGoLiveObjectCount m_count;
};
