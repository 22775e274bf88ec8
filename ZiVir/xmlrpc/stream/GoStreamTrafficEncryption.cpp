/*
 * Hands out decrypted plain bytes by parsing raw input into frames: a synchronous read loops over
 * raw reads itself, while an asynchronous one chains a CGoCB_TryReadTrafficEncryption whose step
 * calls OnRead after each raw read until a frame is whole. A write encrypts one block into this
 * object's output buffer and writes it with the stream, or AppendFrame copies it into a caller's
 * vector for one later write. A TLS handshake starts by feeding no input. The waiting form loops
 * its sends and receives here, and the asynchronous form hands each step to a CGoCB_SSLHandshake,
 * which calls back into FeedHandshakeBytes and ContinueHandshake. The last asynchronous read's
 * stream, destination and time-out are kept in members for OnRead, so they serve one asynchronous
 * read at a time.
 */
#include "ZiVir/xmlrpc/stream/GoStreamTrafficEncryption.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/reactor/GoStreamBase.h"
#include "ZiVir/xmlrpc/stream/GoCB_SSLHandshake.h"
#include "ZiVir/xmlrpc/stream/GoCB_TryReadTrafficEncryption.h"

#include <algorithm>

HRESULT CGoStreamTrafficEncryption::Read(CGoStreamBase* stream, void* buffer, DWORD size, DWORD* count, DWORD timeout,
                                         CGoCB_StreamOperation* callback)
{
    // Bytes left from an earlier decrypted frame are served first with no raw I/O, and the
    // callback hears their count at once.
    DWORD handedOut = ReadDecrypted(buffer, size);
    if (count != nullptr) *count = handedOut;
    if (handedOut != 0) {
        if (callback != nullptr) {
            callback->SetRet(static_cast<LONG>(handedOut));
            callback->CallBack(S_OK, FALSE);
        }
        return S_OK;
    }
    // Kept for OnRead, which goes on with the asynchronous read after each raw read; a later Read
    // overwrites them.
    m_pGoStream = stream;
    m_readTimeout = timeout;
    m_destination = buffer;
    m_destinationSize = size;
    CGoIOBuff& raw = GetRawInput();
    // The synchronous path parses what the raw buffer already holds before reading more, so bytes
    // left from an earlier raw read can finish a frame without I/O.
    if (callback == nullptr) {
        for (;;) {
            // A raw buffer that does not parse is the header's fake packet, S_FALSE.
            if (FAILED(GetParser().Parse(raw))) return S_FALSE;
            if (GetParser().GetState() == CGoTEParser::kComplete) {
                if (Decrypt() != S_OK) return -1;
                handedOut = ReadDecrypted(buffer, size);
                if (count != nullptr) *count = handedOut;
                return S_OK;
            }
            // The raw buffer is emptied before each read, so it holds only the new bytes, at most
            // its capacity.
            raw.SetPosition(0);
            raw.SetLength(0);
            DWORD got = 0;
            if (stream == nullptr || FAILED(stream->Read(raw.GetData(), static_cast<DWORD>(raw.GetCapacity()), &got,
                                                         timeout, nullptr, nullptr))) {
                return E_FAIL;
            }
            // A peer that closed in the middle of a frame ends the read.
            if (got == 0) return S_FALSE;
            raw.SetLength(static_cast<LONG>(got));
        }
    }
    // In the asynchronous path a parse failure reaches the callback as E_FAIL, while the call
    // itself returns S_FALSE.
    if (FAILED(GetParser().Parse(raw))) {
        callback->CallBack(E_FAIL, FALSE);
        return S_FALSE;
    }
    // Raw bytes already held may complete the frame, so the callback can be answered without any
    // I/O.
    if (GetParser().GetState() == CGoTEParser::kComplete) {
        const HRESULT hr = Decrypt();
        if (hr != S_OK) {
            // The caller's callback must hear the failure: it holds the fill.
            callback->CallBack(E_FAIL, FALSE);
            return E_FAIL;
        }
        handedOut = ReadDecrypted(buffer, size);
        if (count != nullptr) *count = handedOut;
        callback->SetRet(static_cast<LONG>(handedOut));
        callback->CallBack(S_OK, FALSE);
        return S_OK;
    }
    // The continuation carries the caller's callback as its parent and this object as its sink;
    // its step ends in OnRead with the raw count.
    auto* continuation = new CGoCB_TryReadTrafficEncryption(callback, stream, callback->GetReactor(), timeout, this);
    return ReadRaw(stream, timeout, continuation);
}

// Each raw read refills the buffer from its start, asks for its full capacity and takes no count:
// the continuation learns how many bytes came.
HRESULT CGoStreamTrafficEncryption::ReadRaw(CGoStreamBase* stream, DWORD timeout, CGoCB_StreamOperation* continuation)
{
    CGoIOBuff& raw = GetRawInput();
    raw.SetPosition(0);
    raw.SetLength(0);
    return stream->Read(raw.GetData(), static_cast<DWORD>(raw.GetCapacity()), nullptr, timeout, continuation, nullptr);
}

LONG CGoStreamTrafficEncryption::OnRead(LONG n, CGoCB_StreamOperation* continuation)
{
    CGoIOBuff& raw = GetRawInput();
    // n is the count the raw read delivered, and it becomes the raw buffer's length for the
    // parser.
    raw.SetLength(n);
    if (FAILED(GetParser().Parse(raw))) return -1;
    if (GetParser().GetState() == CGoTEParser::kComplete) {
        if (Decrypt() != S_OK) return -1;
        return static_cast<LONG>(ReadDecrypted(m_destination, m_destinationSize));
    }
    // Without the stream of an earlier asynchronous Read there is nothing to read more from, so
    // the continuation hears a failure.
    if (m_pGoStream == nullptr) {
        GoLogErrorText("CGoStreamTrafficEncryption::OnRead : m_pGoStream is NULL");
        return -1;
    }
    // The next raw read takes the continuation again: the references added
    // keep it and its parent waiting until a frame is whole.
    continuation->AddRef();
    if (CGoCallBackBase* parent = continuation->GetParent()) parent->AddRef();
    ReadRaw(m_pGoStream, m_readTimeout, continuation);
    return 0;
}

HRESULT CGoStreamTrafficEncryption::Write(CGoStreamBase* stream, const void* data, DWORD length, DWORD* count,
                                          DWORD timeout, CGoCallBackBase* callback)
{
    // *count stays 0 unless a synchronous write succeeds.
    if (count != nullptr) *count = 0;
    // The frame is built in this object's output buffer (GetOutput), which the stream write below
    // then takes.
    if (FAILED(MakeOutputEncryptBuffer(data, static_cast<LONG>(length)))) {
        if (callback != nullptr) callback->CallBack(E_FAIL, FALSE);
        return E_FAIL;
    }
    if (stream == nullptr) {
        GoLogErrorText("CGoStreamTrafficEncryption::Write : m_pGoStream is NULL");
        if (callback != nullptr) callback->CallBack(E_FAIL, FALSE);
        return E_FAIL;
    }
    DWORD written = 0;
    const HRESULT hr =
        stream->Write(GetOutput(), static_cast<DWORD>(GetOutputLength()), &written, timeout, callback, nullptr);
    // A synchronous success reports the plain length given rather than the frame's byte count, so
    // callers see the bytes they handed in.
    if (callback == nullptr && hr == S_OK && count != nullptr) *count = length;
    return hr;
}

HRESULT CGoStreamTrafficEncryption::AppendFrame(const void* data, DWORD length, std::vector<BYTE>& frames)
{
    const HRESULT hr = MakeOutputEncryptBuffer(data, static_cast<LONG>(length));
    if (FAILED(hr)) return hr;
    // The frame is copied out of the output buffer at once, so the next block's encryption may
    // reuse that buffer.
    frames.insert(frames.end(), GetOutput(), GetOutput() + GetOutputLength());
    return S_OK;
}

bool CGoStreamTrafficEncryption::ConnectSSL(CGoStreamBase* stream, DWORD timeout, CGoCallBackBase* callback)
{
    return Handshake(stream, timeout, callback, false);
}

bool CGoStreamTrafficEncryption::AcceptSSL(CGoStreamBase* stream, DWORD timeout, CGoCallBackBase* callback)
{
    return Handshake(stream, timeout, callback, true);
}

bool CGoStreamTrafficEncryption::Handshake(CGoStreamBase* stream, DWORD timeout, CGoCallBackBase* callback, bool server)
{
    // A missing stream or a handshake that cannot start fails the callback with the synchronous
    // flag TRUE, before any I/O.
    if (stream == nullptr || !StartHandshake(server)) {
        if (callback != nullptr) callback->CallBack(E_FAIL, TRUE);
        return false;
    }
    // Feeding no input yields the progress and output to begin with.
    const int progress = FeedHandshake(nullptr, 0);
    if (callback == nullptr) return HandshakeWaiting(stream, timeout, server, progress);
    // The first step runs here as if a write had ended: it sends the client's
    // first flight, or starts the server's first read.
    auto* first = new CGoCB_SSLHandshake(callback, stream, CGoCB_StreamOperation::ReactorOf(callback), this, timeout,
                                         server, CGoCB_SSLHandshake::kWrite, progress);
    first->CallBack(S_OK, TRUE);
    return true;
}

bool CGoStreamTrafficEncryption::HandshakeWaiting(CGoStreamBase* stream, DWORD timeout, bool server, int progress)
{
    // The encryption's output buffer serves as the scratch for sent and received handshake bytes
    // alike.
    BYTE* scratch = m_output.get();
    for (;;) {
        bool sent = true;
        // All pending output is sent before any read, stopping at the first write that does not
        // succeed.
        for (int pending = TakeHandshakeOutput(scratch, m_outputCapacity); pending > 0 && sent;
             pending = TakeHandshakeOutput(scratch, m_outputCapacity)) {
            DWORD written = 0;
            sent = stream->Write(scratch, static_cast<DWORD>(pending), &written, timeout, nullptr, nullptr) == S_OK;
        }
        // Done counts only once the last output was sent, since the handshake can report done with
        // its final bytes still pending.
        if (progress == kHandshakeDone && sent) return true;
        if (progress == kHandshakeFailed || !sent) break;
        DWORD got = 0;
        // A failed read, or a peer that closed (0 bytes), ends the handshake as failed.
        if (stream->Read(scratch, static_cast<DWORD>(m_outputCapacity), &got, timeout, nullptr, nullptr) != S_OK ||
            got == 0) {
            break;
        }
        progress = FeedHandshake(scratch, static_cast<int>(got));
    }
    // Each break out of the loop marks the handshake failed before false is returned.
    FailHandshake(server);
    return false;
}

int CGoStreamTrafficEncryption::FeedHandshakeBytes(LONG count)
{
    // The count is clamped to the scratch capacity, so a larger count cannot feed bytes past the
    // buffer.
    return FeedHandshake(m_output.get(), static_cast<int>(std::min<LONG>(count, m_outputCapacity)));
}

HRESULT CGoStreamTrafficEncryption::ContinueHandshake(CGoCB_StreamOperation* step, bool server, DWORD timeout,
                                                      int progress, BOOL synchronous)
{
    CGoStreamBase* stream = step->GetStream();
    BYTE* scratch = m_output.get();
    // Output waiting in the handshake is written first; with none, a handshake still waiting reads
    // more.
    const int pending = TakeHandshakeOutput(scratch, m_outputCapacity);
    // Nothing to send and nothing to wait for: done ends the step with S_OK, any other progress
    // with E_FAIL, marking the handshake failed first when it reports failure.
    if (pending <= 0 && progress != kHandshakeWaiting) {
        if (progress == kHandshakeFailed) FailHandshake(server);
        // The qualified call runs the base CallBack and skips the step's own override.
        return step->CGoCB_StreamOperation::CallBack(progress == kHandshakeDone ? S_OK : E_FAIL, synchronous);
    }
    // The next step holds the parent before this one lets it go, and its I/O
    // starts only after: a fast completion cannot overtake this step's end.
    const auto next = pending > 0 ? CGoCB_SSLHandshake::kWrite : CGoCB_SSLHandshake::kRead;
    auto* following =
        new CGoCB_SSLHandshake(step->GetParent(), stream, step->GetReactor(), this, timeout, server, next, progress);
    // The reference keeps the stream alive after this step's end may let go of its own.
    CGoRefPtr<CGoStreamBase> held(stream);
    step->CGoCB_StreamOperation::CallBack(S_OK, synchronous);
    if (next == CGoCB_SSLHandshake::kWrite) {
        // The result is not checked here: an operation that fails at once also reports its error
        // to the following step's callback.
        held->Write(scratch, static_cast<DWORD>(pending), nullptr, timeout, following, nullptr);
    } else {
        held->Read(scratch, static_cast<DWORD>(m_outputCapacity), nullptr, timeout, following, nullptr);
    }
    return S_OK;
}
