/*
 * Reads and writes encrypted frames through a CGoStreamBase, either blocking or with callbacks. A
 * read hands out already decrypted bytes first. Otherwise it parses raw input, reading more into
 * the raw buffer until a frame is complete. Without a callback this loops inside Read. With a
 * callback, ReadRaw starts a stream read whose continuation, a CGoCB_TryReadTrafficEncryption,
 * brings the bytes to OnRead. OnRead then uses the stream, timeout and destination that Read
 * stored.
 */
#include "ZiVir/xmlrpc/GoStreamTrafficEncryption.h"

#include "ZiVir/rtl/GoLogText.h"
#include "ZiVir/xmlrpc/GoCB_TryReadTrafficEncryption.h"
#include "ZiVir/xmlrpc/GoStreamBase.h"

HRESULT CGoStreamTrafficEncryption::Read(CGoStreamBase* stream, void* buffer, DWORD size, DWORD* count, DWORD timeout,
                                         CGoCB_StreamOperation* callback)
{
    DWORD handedOut = ReadDecrypted(buffer, size);
    if (count != nullptr) *count = handedOut;
    if (handedOut != 0) {
        if (callback != nullptr) {
            callback->SetRet(static_cast<LONG>(handedOut));
            // Decrypted bytes complete the callback at once, before anything more is read.
            callback->CallBack(S_OK, FALSE);
        }
        return S_OK;
    }
    // Kept for OnRead, which receives only the byte count and the continuation.
    m_pGoStream = stream;
    m_readTimeout = timeout;
    m_destination = buffer;
    m_destinationSize = size;
    CGoIOBuff& raw = GetRawInput();
    if (callback == nullptr) {
        for (;;) {
            // A parse failure or a peer closing mid-frame gives S_FALSE; a decrypt failure gives
            // -1; a stream failure gives E_FAIL.
            if (FAILED(GetParser().Parse(raw))) return S_FALSE;
            if (GetParser().GetState() == CGoTEParser::kComplete) {
                if (Decrypt() != S_OK) return -1;
                handedOut = ReadDecrypted(buffer, size);
                if (count != nullptr) *count = handedOut;
                return S_OK;
            }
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
    // With a callback, bytes already in the raw buffer are parsed first; if they finish a frame,
    // no stream read is needed.
    if (FAILED(GetParser().Parse(raw))) {
        callback->CallBack(E_FAIL, FALSE);
        return S_FALSE;
    }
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
    // The continuation takes the caller's callback as its parent, so its completion reaches the
    // caller.
    auto* continuation = new CGoCB_TryReadTrafficEncryption(callback, stream, callback->GetReactor(), timeout, this);
    return ReadRaw(stream, timeout, continuation);
}

HRESULT CGoStreamTrafficEncryption::ReadRaw(CGoStreamBase* stream, DWORD timeout, CGoCB_StreamOperation* continuation)
{
    // Each raw read refills the buffer from its start.
    CGoIOBuff& raw = GetRawInput();
    raw.SetPosition(0);
    raw.SetLength(0);
    return stream->Read(raw.GetData(), static_cast<DWORD>(raw.GetCapacity()), nullptr, timeout, continuation, nullptr);
}

// Receives n new raw bytes. A finished frame is decrypted into the destination Read stored, and
// the copied count is returned. A parse or decrypt failure gives -1; otherwise another raw read
// starts and 0 is returned.
LONG CGoStreamTrafficEncryption::OnRead(LONG n, CGoCB_StreamOperation* continuation)
{
    CGoIOBuff& raw = GetRawInput();
    raw.SetLength(n);
    if (FAILED(GetParser().Parse(raw))) return -1;
    if (GetParser().GetState() == CGoTEParser::kComplete) {
        if (Decrypt() != S_OK) return -1;
        return static_cast<LONG>(ReadDecrypted(m_destination, m_destinationSize));
    }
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
    // count stays 0 on any failure and for callback writes; a synchronous success reports the
    // caller's length, not the frame's.
    if (count != nullptr) *count = 0;
    if (FAILED(MakeOutputEncryptBuffer(data, static_cast<LONG>(length)))) {
        // The callback hears each failure before E_FAIL is returned.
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
    if (callback == nullptr && hr == S_OK && count != nullptr) *count = length;
    return hr;
}

// Both SSL calls always report false.
bool CGoStreamTrafficEncryption::ConnectSSL(CGoStreamBase*, DWORD, CGoCallBackBase*) { return false; }

bool CGoStreamTrafficEncryption::AcceptSSL(CGoStreamBase*, DWORD, CGoCallBackBase*) { return false; }
