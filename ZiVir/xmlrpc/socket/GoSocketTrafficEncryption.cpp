/*
 * Runs the traffic encryption over a blocking socket handle. Read first serves plain bytes left
 * from the last decrypted frame. Otherwise it parses raw input, receiving more into the raw buffer
 * until the parser reports a whole frame, then decrypts and serves that frame. Write encrypts one
 * block and loops on send until the whole frame is out. A handshake alternates two steps, each
 * wait bounded by 12 seconds: it sends the pending handshake output, then feeds received bytes
 * back in.
 */
#include "ZiVir/xmlrpc/socket/GoSocketTrafficEncryption.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "platform/WinError.h"

#include <sys/socket.h>

#include <cerrno>

int CGoSocketTrafficEncryption::Read(CGoSocketBase* socket, void* buffer, int size, DWORD timeoutMs)
{
    if (socket == nullptr) {
        GoLogErrorText("CGoSocketTrafficEncryption::Read : pGoSocket is NULL");
        return -1;
    }
    if (size <= 0) return 0;
    // Any leftover count, even one smaller than size, is returned at once without touching the
    // socket.
    if (const DWORD left = ReadDecrypted(buffer, static_cast<DWORD>(size)); left != 0) return static_cast<int>(left);
    CGoIOBuff& raw = GetRawInput();
    for (;;) {
        // The first pass parses raw bytes received earlier, so a frame already whole needs no
        // wait.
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
        // A failed wait returns 0, which the caller sees as nothing delivered, not as an error.
        if (const int wait = socket->WaitReadable(timeoutMs); wait != 0) {
            GoLogErrorText("CGoSocketTrafficEncryption::Read : IsReadAvailable failed : ", wait);
            return 0;
        }
        if (raw.GetPosition() < raw.GetLength()) {
            GoLogWarningText("CGoSocketTrafficEncryption::Read : Pos < LoadedSize.");
        }
        // The refill starts the raw buffer over at offset 0; the warning above logs when received
        // bytes were still unparsed at that point.
        raw.SetPosition(0);
        raw.SetLength(0);
        ssize_t count = 0;
        do {
            count = recv(socket->GetHandle(), raw.GetData(), static_cast<size_t>(raw.GetCapacity()), 0);
        } while (count < 0 && errno == EINTR);
        // A closed peer (0) or a failed receive (-1) is returned unchanged.
        if (count < 1) return static_cast<int>(count);
        raw.SetLength(static_cast<LONG>(count));
    }
}

int CGoSocketTrafficEncryption::Write(CGoSocketBase* socket, const void* data, int length, DWORD timeoutMs)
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
    // Partial sends resume at the sent offset. For example, with a 300-byte frame and a first send
    // of 200, the next call sends the remaining 100.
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
    // The result is the plain length handed in, not the larger frame length.
    return length;
}

bool CGoSocketTrafficEncryption::HasBufferedInput()
{
    if (m_decryptedPosition < m_decryptedLength) return true;
    CGoIOBuff& raw = GetRawInput();
    // A frame parsed as whole with raw bytes still behind its position also counts, since Read can
    // proceed without waiting.
    return GetParser().GetState() == CGoTEParser::kComplete && raw.GetPosition() < raw.GetLength();
}

bool CGoSocketTrafficEncryption::ConnectSSL(CGoSocketBase* socket) { return Handshake(socket, false); }

bool CGoSocketTrafficEncryption::AcceptSSL(CGoSocketBase* socket) { return Handshake(socket, true); }

bool CGoSocketTrafficEncryption::SendHandshakeOutput(CGoSocketBase* socket, const char* caller)
{
    // m_output serves as scratch both for outgoing handshake bytes and for bytes received in
    // Handshake.
    BYTE* scratch = m_output.get();
    for (int pending = TakeHandshakeOutput(scratch, m_outputCapacity); pending > 0;
         pending = TakeHandshakeOutput(scratch, m_outputCapacity)) {
        int sent = 0;
        while (sent < pending) {
            // A wait failure here returns false without a log line.
            if (socket->WaitWritable(kHandshakeTimeoutMs) != 0) return false;
            const ssize_t count =
                send(socket->GetHandle(), scratch + sent, static_cast<size_t>(pending - sent), MSG_NOSIGNAL);
            if (count < 0) {
                if (errno == EINTR) continue;
                GoLogErrorText(caller, " : send failed. err=", vmplat::WSAErrorFromErrno(errno));
                return false;
            }
            sent += static_cast<int>(count);
        }
    }
    return true;
}

bool CGoSocketTrafficEncryption::Handshake(CGoSocketBase* socket, bool server)
{
    const char* caller = server ? "CGoSocketTrafficEncryption::AcceptSSL" : "CGoSocketTrafficEncryption::ConnectSSL";
    // A refused start returns without calling FailHandshake.
    if (socket == nullptr || !StartHandshake(server)) return false;
    // Starts the exchange with no peer bytes, so a side that speaks first has output ready for the
    // first send.
    HandshakeProgress progress = FeedHandshake(nullptr, 0);
    for (;;) {
        // The output goes out even after a failure: it may be the alert that
        // tells the peer why.
        const bool sent = SendHandshakeOutput(socket, caller);
        // Success needs both a finished handshake and all of its last output sent.
        if (progress == kHandshakeDone && sent) return true;
        if (progress == kHandshakeFailed || !sent) break;
        if (const int wait = socket->WaitReadable(kHandshakeTimeoutMs); wait != 0) {
            GoLogErrorText(caller, " : socket->IsReadAvailable failed. hRes=", wait);
            break;
        }
        BYTE* scratch = m_output.get();
        ssize_t count = 0;
        do {
            count = recv(socket->GetHandle(), scratch, static_cast<size_t>(m_outputCapacity), 0);
        } while (count < 0 && errno == EINTR);
        if (count < 0) GoLogErrorText(caller, " : recv failed. err=", vmplat::WSAErrorFromErrno(errno));
        // A closed peer or a failed receive ends the handshake as a failure.
        if (count <= 0) break;
        progress = FeedHandshake(scratch, static_cast<int>(count));
    }
    // Every path that breaks out of the loop reaches this call.
    FailHandshake(server);
    return false;
}
