/*
 * Reads and writes encrypted frames over a blocking socket using recv and send. Read first hands
 * out bytes already decrypted. Otherwise it parses raw input until a frame is complete, decrypts
 * it and copies out what fits. Write encrypts the caller's data into one frame and sends it whole.
 * HasBufferedInput tells the caller whether data is waiting without touching the socket.
 */
#include "ZiVir/xmlrpc/GoSocketTrafficEncryption.h"

#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/xmlrpc/GoSocket.h"
#include "platform/WinError.h"

#include <sys/socket.h>

#include <cerrno>

int CGoSocketTrafficEncryption::Read(CGoSocket* socket, void* buffer, int size, DWORD timeoutMs)
{
    if (socket == nullptr) {
        GoLogErrorText("CGoSocketTrafficEncryption::Read : pGoSocket is NULL");
        return -1;
    }
    if (size <= 0) return 0;
    // Decrypted bytes left over from an earlier frame are served before any new input is read.
    if (const DWORD left = ReadDecrypted(buffer, static_cast<DWORD>(size)); left != 0) return static_cast<int>(left);
    CGoIOBuff& raw = GetRawInput();
    for (;;) {
        if (FAILED(GetParser().Parse(raw))) {
            GoLogErrorText("CGoSocketTrafficEncryption::Read failed.");
            return -1;
        }
        if (GetParser().GetState() == CGoTEParser::kComplete) {
            if (Decrypt() != S_OK) {
                GoLogErrorText("CGoSocketTrafficEncryption::Read : Decrypt failed.");
                return -1;
            }
            return static_cast<int>(ReadDecrypted(buffer, static_cast<DWORD>(size)));
        }
        if (const int wait = socket->WaitReadable(timeoutMs); wait != 0) {
            GoLogErrorText("CGoSocketTrafficEncryption::Read : IsReadAvailable failed : ", wait);
            // A failed or timed-out wait returns 0, the same value as a closed peer.
            return 0;
        }
        if (raw.GetPosition() < raw.GetLength()) {
            GoLogWarningText("CGoSocketTrafficEncryption::Read : Pos < LoadedSize.");
        }
        // The buffer is refilled from its start, so unparsed bytes still in it are dropped after
        // the warning.
        raw.SetPosition(0);
        raw.SetLength(0);
        ssize_t count = 0;
        do {
            count = recv(socket->GetHandle(), raw.GetData(), static_cast<size_t>(raw.GetCapacity()), 0);
        } while (count < 0 && errno == EINTR);
        // Returned as is: 0 when the peer closed, negative on a receive error.
        if (count < 1) return static_cast<int>(count);
        raw.SetLength(static_cast<LONG>(count));
    }
}

int CGoSocketTrafficEncryption::Write(CGoSocket* socket, const void* data, int length, DWORD timeoutMs)
{
    if (socket == nullptr) {
        GoLogErrorText("CGoSocketTrafficEncryption::Write : pGoSocket is NULL");
        return -1;
    }
    if (FAILED(MakeOutputEncryptBuffer(data, length))) {
        GoLogErrorText("CGoSocketTrafficEncryption::Write : MakeOutputEncryptBuffer failed.");
        return -1;
    }
    const BYTE* frame = GetOutput();
    const LONG frameLength = GetOutputLength();
    LONG sent = 0;
    // Partial sends continue from where they stopped, each after waiting for the socket to become
    // writable; MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE.
    while (sent < frameLength) {
        if (socket->WaitWritable(timeoutMs) != 0) {
            GoLogErrorText("CGoSocketTrafficEncryption::Write : Socket is not available.");
            return -1;
        }
        const ssize_t count =
            send(socket->GetHandle(), frame + sent, static_cast<size_t>(frameLength - sent), MSG_NOSIGNAL);
        if (count < 0) {
            if (errno == EINTR) continue;
            GoLogErrorText("CGoSocketTrafficEncryption::Write : send failed. ", vmplat::WSAErrorFromErrno(errno));
            return -1;
        }
        sent += static_cast<LONG>(count);
    }
    // Reports the caller's length, not the larger length of the encrypted frame.
    return length;
}

// True when decrypted bytes remain, or when a complete frame has been parsed and unread raw bytes
// follow it.
bool CGoSocketTrafficEncryption::HasBufferedInput()
{
    if (m_decryptedPosition < m_decryptedLength) return true;
    CGoIOBuff& raw = GetRawInput();
    return GetParser().GetState() == CGoTEParser::kComplete && raw.GetPosition() < raw.GetLength();
}

// This class does no SSL: both calls always report false.
bool CGoSocketTrafficEncryption::ConnectSSL(CGoSocket* /*socket*/) { return false; }

bool CGoSocketTrafficEncryption::AcceptSSL(CGoSocket* /*socket*/) { return false; }
