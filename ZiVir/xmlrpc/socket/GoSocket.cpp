/*
 * Wraps one blocking IPv4 TCP socket with its own input and output buffers of kBufferSize bytes
 * each. Read serves bytes from the input buffer and calls Receive to refill it. Write copies into
 * the output buffer and calls Flush whenever it fills, so the caller must Flush what remains. With
 * encryption enabled and a method set, Receive and Flush go through the traffic encryption object,
 * which is handed this socket; otherwise they wait with poll and call recv or send. Results are 0
 * or an error code, and most setup failures close the socket.
 */
#include "ZiVir/xmlrpc/socket/GoSocket.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/socket/GoSocketAddress.h"
#include "ZiVir/xmlrpc/socket/GoSocketCalls.h"
#include "platform/WinError.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace {

constexpr int kListenBacklog = 5;

sockaddr_in AnyAddress(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(static_cast<uint16_t>(port));
    return address;
}

// INFINITE maps to poll's -1; any other value is capped at INT_MAX so the cast to int cannot turn
// negative.
int PollTimeout(DWORD timeoutMs)
{
    if (timeoutMs == INFINITE) return -1;
    return static_cast<int>(std::min<DWORD>(timeoutMs, INT_MAX));
}

}  // namespace

// Both buffers live as long as the object; only the socket is opened and closed.
CGoSocket::CGoSocket() : m_input(new char[kBufferSize]), m_output(new char[kBufferSize]) {}

CGoSocket::~CGoSocket() { CloseSocket(); }

int CGoSocket::Attach(SOCKET socket)
{
    // Used by Accept on a fresh object, which holds no socket yet.
    m_socket = socket;
    return 0;
}

int CGoSocket::Fail(DWORD error)
{
    // Closes the half-made socket so the object is left without one, then returns the error
    // unchanged.
    CloseSocket();
    return static_cast<int>(error);
}

int CGoSocket::Connect(const char* host, int port, DWORD /*timeoutMs*/)
{
    // Any earlier connection is closed first, so Connect may be called again on the same object.
    // The timeout is not used, and connect blocks.
    CloseSocket();
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket == INVALID_SOCKET) return static_cast<int>(GoLastSocketError());
    // A failure to turn off Nagle's delay is only logged, and the connect goes on.
    if (!GoSetNoDelay(m_socket)) GoLogMessageText(GoLogCategoryWinsock, "setsockopt : TCP_NODELAY return error");
    // Binding to port 0 lets the system pick the local port before connect.
    const sockaddr_in local = AnyAddress(0);
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return Fail(GoLastSocketError());
    in_addr address{};
    if (const DWORD error = GoResolveIPv4(host, &address); error != 0) return Fail(error);
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_addr = address;
    remote.sin_port = htons(static_cast<uint16_t>(port));
    int rc = 0;
    do {
        rc = connect(m_socket, reinterpret_cast<const sockaddr*>(&remote), sizeof remote);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) return Fail(GoLastSocketError());
    // The peer text and port are set only after a successful connect.
    m_peerAddress = GoDottedText(address);
    m_port = port;
    return 0;
}

int CGoSocket::Listen(int port)
{
    // Refuses to listen on an object that already holds a socket.
    if (m_socket != INVALID_SOCKET) return E_FAIL;
    m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_socket == INVALID_SOCKET) return static_cast<int>(GoLastSocketError());
    // A port whose last connections wait in TIME_WAIT can be listened on
    // again at once, as on the original platform; it does not let a second
    // listener share the port.
    const int on = 1;
    setsockopt(m_socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in local = AnyAddress(port);
    if (bind(m_socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) return Fail(GoLastSocketError());
    if (listen(m_socket, kListenBacklog) != 0) return Fail(GoLastSocketError());
    GoLogMessageText(GoLogCategoryWinsock, "Socket started listening on port ", port, ".");
    return 0;
}

int CGoSocket::Accept(CGoSocket** newSocket, DWORD timeoutMs)
{
    if (newSocket == nullptr) return E_POINTER;
    *newSocket = nullptr;
    // Polling first lets a timeout apply to the blocking accept: it returns WSAETIMEDOUT when no
    // connection arrives in time.
    if (const int wait = WaitReadable(timeoutMs); wait != 0) return wait;
    sockaddr_in peer{};
    socklen_t peerLength = sizeof peer;
    const SOCKET accepted = accept4(m_socket, reinterpret_cast<sockaddr*>(&peer), &peerLength, SOCK_CLOEXEC);
    if (accepted == INVALID_SOCKET) return static_cast<int>(GoLastSocketError());
    if (!GoSetNoDelay(accepted)) GoLogErrorText("setsockopt : return error");
    // The caller owns the new socket; on any failure *newSocket stays null.
    auto* created = new CGoSocket;
    created->Attach(accepted);
    created->m_peerAddress = GoDottedText(peer.sin_addr);
    created->m_port = ntohs(peer.sin_port);
    *newSocket = created;
    return 0;
}

bool CGoSocket::UsesEncryption()
{
    // Both conditions must hold, the enabled flag and a method other than none; either one alone
    // keeps the plain path.
    return m_encryptionEnabled != 0 && m_trafficEncryption.GetMethodId() != kGoTrafficMethodNone;
}

int CGoSocket::Receive(DWORD timeoutMs)
{
    if (UsesEncryption()) {
        // The positions are reset before the read, so a failure leaves nothing buffered.
        m_inputCursor = 0;
        m_inputFilled = 0;
        const int count = m_trafficEncryption.Read(this, m_input.get(), kBufferSize, timeoutMs);
        if (count < 0) return E_FAIL;
        m_inputFilled = count;
        // A count of 0 returns 1, which Read also treats as a failure, keeping what it has copied
        // so far.
        return count == 0 ? 1 : 0;
    }
    if (const int wait = WaitReadable(timeoutMs); wait != 0) return wait;
    m_inputCursor = 0;
    m_inputFilled = 0;
    ssize_t count = 0;
    do {
        count = recv(m_socket, m_input.get(), kBufferSize, 0);
    } while (count < 0 && errno == EINTR);
    if (count < 0) return static_cast<int>(GoLastSocketError());
    // A count of 0 means the peer closed; Read then sees m_inputFilled at 0 and returns E_FAIL.
    m_inputFilled = static_cast<int>(count);
    return 0;
}

int CGoSocket::Read(char* buffer, int* length, DWORD timeoutMs)
{
    if (length == nullptr) return E_POINTER;
    const int wanted = *length;
    int delivered = 0;
    int result = 0;
    // Loops until the wanted count is met. For example, with 10 wanted and 4 buffered, it copies
    // 4, then receives 20 and copies 6, leaving 14 for the next Read.
    while (delivered < wanted) {
        if (m_inputCursor >= m_inputFilled) {
            result = Receive(timeoutMs);
            if (result != 0) break;
            if (m_inputFilled == 0) {
                result = E_FAIL;
                break;
            }
        }
        const int step = std::min(wanted - delivered, m_inputFilled - m_inputCursor);
        std::memcpy(buffer + delivered, m_input.get() + m_inputCursor, static_cast<size_t>(step));
        m_inputCursor += step;
        delivered += step;
    }
    *length = delivered;
    return result;
}

int CGoSocket::Write(const char* data, int* length, DWORD timeoutMs)
{
    if (length == nullptr) return E_POINTER;
    const int offered = *length;
    int taken = 0;
    while (taken < offered) {
        // Copies as much as fits. With nothing buffered and kBufferSize+10 offered, one full
        // buffer is flushed and 10 bytes stay until the next Flush.
        const int step = std::min(offered - taken, kBufferSize - m_outputFilled);
        std::memcpy(m_output.get() + m_outputFilled, data + taken, static_cast<size_t>(step));
        m_outputFilled += step;
        taken += step;
        // Only a full buffer is sent here; a partial one waits for an explicit Flush.
        if (m_outputFilled == kBufferSize) {
            if (const int result = Flush(timeoutMs, nullptr); result != 0) {
                *length = taken;
                return result;
            }
        }
    }
    *length = taken;
    return 0;
}

int CGoSocket::Flush(DWORD timeoutMs, int* sent)
{
    const int waiting = m_outputFilled;
    // The buffer is emptied up front whatever the outcome; on the plain path *sent tells how many
    // bytes went out before a failure.
    m_outputFilled = 0;
    if (sent != nullptr) *sent = 0;
    // Nothing waiting sends nothing: an encrypted frame cannot be empty.
    if (waiting == 0) return 0;
    if (UsesEncryption()) {
        const int count = m_trafficEncryption.Write(this, m_output.get(), waiting, timeoutMs);
        if (count < 0) return E_FAIL;
        if (sent != nullptr) *sent = count;
        return 0;
    }
    int done = 0;
    while (done < waiting) {
        const int wait = WaitWritable(timeoutMs);
        // A poll timeout restarts the wait, so this loop ends only by sending everything or by
        // another error.
        if (wait == static_cast<int>(WSAETIMEDOUT)) continue;
        if (wait != 0) return wait;
        // MSG_NOSIGNAL turns a send to a closed peer into an error rather than SIGPIPE. send may
        // take only part of the data, so the loop continues from done.
        const ssize_t count = send(m_socket, m_output.get() + done, static_cast<size_t>(waiting - done), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            return static_cast<int>(GoLastSocketError());
        }
        done += static_cast<int>(count);
        if (sent != nullptr) *sent = done;
    }
    return 0;
}

int CGoSocket::Wait(short events, DWORD timeoutMs)
{
    if (m_socket == INVALID_SOCKET) return static_cast<int>(WSAENOTSOCK);
    pollfd watched{m_socket, events, 0};
    for (;;) {
        const int rc = poll(&watched, 1, PollTimeout(timeoutMs));
        if (rc == 0) return static_cast<int>(WSAETIMEDOUT);
        // POLLNVAL means the descriptor is not open. Any other event, errors and hang-ups
        // included, returns 0 and leaves the following call to report the cause.
        if (rc > 0) return (watched.revents & POLLNVAL) != 0 ? static_cast<int>(WSAENOTSOCK) : 0;
        if (errno != EINTR) return static_cast<int>(GoLastSocketError());
    }
}

int CGoSocket::WaitReadable(DWORD timeoutMs)
{
    // Bytes buffered here or inside the encryption layer count as readable without a poll.
    if (HasBufferedInput() != 0) return 0;
    return Wait(POLLIN, timeoutMs);
}

int CGoSocket::WaitWritable(DWORD timeoutMs) { return Wait(POLLOUT, timeoutMs); }

int CGoSocket::HasBufferedInput()
{
    if (m_inputCursor < m_inputFilled) return 1;
    return UsesEncryption() && m_trafficEncryption.HasBufferedInput() ? 1 : 0;
}

int CGoSocket::CloseSocket()
{
    if (m_socket == INVALID_SOCKET) return 0;
    // shutdown ends both directions toward the peer before the descriptor is closed.
    shutdown(m_socket, SHUT_RDWR);
    const int rc = close(m_socket);
    const int err = errno;
    m_socket = INVALID_SOCKET;
    // The error is only logged; the socket is left invalid and the result is still 0.
    if (rc != 0) GoLogErrorText("CloseSocket() - closesocket, error = ", vmplat::WSAErrorFromErrno(err));
    return 0;
}

int CGoSocket::SetEncryptionMethod(int id) { return m_trafficEncryption.SetMethod(id); }

int CGoSocket::GetEncryptionMethod() { return m_trafficEncryption.GetMethodId(); }

// The encryption layer's bool becomes 1 or 0.
int CGoSocket::ConnectSSL() { return m_trafficEncryption.ConnectSSL(this) ? 1 : 0; }

int CGoSocket::AcceptSSL() { return m_trafficEncryption.AcceptSSL(this) ? 1 : 0; }
