/*
 * Implements the stream base: a descriptor guarded by a hold count, blocking or overlapped
 * transfers, and buffered input and output over them. Each user of the descriptor takes a hold;
 * Close detaches the handle at once, marks the stream broken, shuts a held socket down to wake its
 * users and leaves the real close to the last EndHold. Read and Write both go through Transfer,
 * which blocks outright on a non-overlapped stream and otherwise hands the operation to an event
 * handler that the reactor completes. Input lies in m_input between m_inputPosition and
 * m_inputLength; output gathers in m_output up to m_OutputBufferPos until a flush.
 */
#include "ZiVir/xmlrpc/stream/GoStream.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "ZiVir/xmlrpc/stream/GoCB_StreamResponse.h"
#include "ZiVir/xmlrpc/stream/GoCB_TryFlushOutputBuffer.h"
#include "ZiVir/xmlrpc/stream/GoCB_TryReadInputBuffer.h"
#include "platform/WinError.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

namespace {

// Read once per BeginHold, after the count is raised and the handle taken, outside the lock.
std::atomic<GoStreamHoldHook> g_holdHook{nullptr};

// A plain blocking transfer (outside overlapped mode): waits for the
// descriptor, then moves up to size bytes (a write all of them). The Win32
// error, or 0.
DWORD BlockingTransfer(int fd, LONG type, BYTE* buffer, DWORD size, DWORD* moved)
{
    *moved = 0;
    if (fd < 0) return ERROR_INVALID_HANDLE;
    for (;;) {
        pollfd wait{fd, static_cast<short>(type == kGoEventRead ? POLLIN : POLLOUT), 0};
        // poll waits without limit; a signal restarts it, and other errors return as Win32 codes.
        if (poll(&wait, 1, -1) < 0) {
            if (errno == EINTR) continue;
            return vmplat::Win32ErrorFromErrno(errno);
        }
        // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
        // SIGPIPE.
        const ssize_t n = type == kGoEventRead ? recv(fd, buffer, size, MSG_DONTWAIT)
                                               : send(fd, buffer + *moved, size - *moved, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) continue;
            return vmplat::Win32ErrorFromErrno(errno);
        }
        *moved += static_cast<DWORD>(n);
        // A read returns after the first recv, however few bytes, even 0 when the peer has closed;
        // a write loops until all size bytes went, e.g. 1000 sent as 600 then 400.
        if (type == kGoEventRead || *moved == size) return ERROR_SUCCESS;
    }
}

}  // namespace

CGoStream::CGoStream(CGoXmlRpcManagerBase* owner)
    : m_input(new BYTE[kGoStreamBufferSize]), m_output(new BYTE[kGoStreamBufferSize]), m_owner(owner)
{}

CGoStream::~CGoStream() = default;

HRESULT CGoStream::Close()
{
    CGoAutoLock lock(&m_lock);
    // The handle becomes -1 before anything else, so new holds see the close; a second Close finds
    // -1 and does nothing.
    const int handle = DetachHandle();
    if (handle < 0) return S_OK;
    // With holders, shutdown wakes their blocked calls and the descriptor is queued for the last
    // EndHold, so its number cannot be reused under them.
    if (IsHeld()) {
        WakeHolders(handle);
        m_closeAfterHold.push_back(handle);
    } else {
        vmplat::CloseOverlappedHandle(handle);
    }
    return S_OK;
}

int CGoStream::DetachHandle()
{
    SetFlags(kGoStreamBroken, true);
    return m_handle.exchange(-1);
}

CGoConnectionInfo CGoStream::GetConnectionInfo() const
{
    CGoAutoLock lock(&m_lock);
    return m_record;
}

void CGoStream::SetConnectionInfo(const CGoConnectionInfo& record)
{
    CGoAutoLock lock(&m_lock);
    m_record = record;
}

CGoReactorBase* CGoStream::GetOwnerReactor() const { return m_owner ? m_owner->GetReactor() : nullptr; }

void GoSetStreamHoldHook(GoStreamHoldHook hook) { g_holdHook = hook; }

int CGoStream::BeginHold()
{
    int handle = -1;
    {
        CGoAutoLock lock(&m_lock);
        ++m_holds;
        handle = GetHandle();
    }
    if (const GoStreamHoldHook hook = g_holdHook.load()) hook();
    return handle;
}

void CGoStream::EndHold()
{
    std::vector<int> closing;
    {
        CGoAutoLock lock(&m_lock);
        // Only the last hold takes the queued descriptors, and closes them after leaving the lock.
        if (--m_holds == 0) closing.swap(m_closeAfterHold);
    }
    for (const int handle : closing) vmplat::CloseOverlappedHandle(handle);
}

void CGoStream::WakeHolders(int handle) { shutdown(handle, SHUT_RDWR); }

bool CGoStream::IsEncrypting()
{
    // Both the encrypted flag and a real method are needed; the flag with kGoTrafficMethodNone
    // sends plain bytes.
    return (GetFlags() & kGoStreamEncrypted) != 0 && m_encryption.GetMethodId() != kGoTrafficMethodNone;
}

HRESULT CGoStream::Transfer(LONG type, void* buffer, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                            CGoEventHandler* handler)
{
    const bool write = type == kGoEventWrite;
    if (count != nullptr) *count = 0;
    auto* bytes = static_cast<BYTE*>(buffer);
    // The descriptor stays this stream's until the operation is under way.
    CHandleHold hold(*this);
    // Without overlapped mode the whole transfer blocks here, and any callback runs on this thread
    // before returning.
    if ((GetFlags() & kGoStreamOverlapped) == 0) {
        DWORD moved = 0;
        const DWORD error = BlockingTransfer(hold.Get(), type, bytes, size, &moved);
        hold.End();
        if (count != nullptr) *count = moved;
        const HRESULT hr = error == ERROR_SUCCESS ? S_OK : E_FAIL;
        if (callback != nullptr) callback->CallBack(hr, TRUE);
        return hr;
    }
    // What the socket holds or takes now needs no trip through the reactor
    // and a pool worker while this thread waits.
    DWORD direct = 0;
    // Only a new operation with no callback and a non-zero timeout tries the immediate path. True
    // ends the call; otherwise the moved bytes are skipped, e.g. 300 of 1000 leaves 700 for the
    // handler, and the final count adds them back.
    if (handler == nullptr && callback == nullptr && timeout != 0) {
        if (vmplat::TransferAtOnce(hold.Get(), write, bytes, size, &direct)) {
            if (count != nullptr) *count = direct;
            return S_OK;
        }
        bytes += direct;
        size -= direct;
    }
    // A passed-in handler repeats an earlier operation and keeps the handle it started on.
    if (handler != nullptr && handler->GetHandle() != hold.Get()) {
        // A repeat of an operation on a descriptor that a close has freed
        // since: its number may name another connection by now.
        hold.End();
        handler->SetError(ERROR_OPERATION_ABORTED);
        GoPostEventHandler(handler);
        return E_FAIL;
    }
    bool synchronous = false;
    if (handler == nullptr) {
        handler = new CGoEventHandler(hold.Get(), this, callback);
        handler->SetEventType(type);
        handler->SetOperation(bytes, size, timeout);
        // A synchronous caller keeps an extra reference and an event to wait on; with a zero
        // timeout and no callback nobody waits and only the handler sees the result.
        synchronous = callback == nullptr && timeout != 0;
        if (synchronous) {
            handler->AddRef();
            handler->CreateIOEvent();
        }
    }
    DWORD moved = 0;
    const BOOL done = write ? vmplat::WriteOverlapped(handler->GetHandle(), bytes, size, &moved, handler)
                            : vmplat::ReadOverlapped(handler->GetHandle(), bytes, size, &moved, handler);
    const DWORD error = done ? ERROR_SUCCESS : GetLastError();
    // Ending the hold only after the read or write was issued keeps a close from freeing the
    // descriptor in between.
    hold.End();  // a close now ends the operation (995)
    HRESULT hr = S_OK;
    // An immediate failure is still posted through the handler, so its callback runs once with the
    // error while the caller gets E_FAIL.
    if (!done && error != ERROR_IO_PENDING) {
        if (write) {
            GoLogErrorText("CGoStream::Write : WriteFile failed (err=", error, ")");
        } else {
            GoLogErrorText("CGoStream::Read : ReadFile failed (err=", error, ")");
        }
        hr = E_FAIL;
        handler->SetError(error);
        GoPostEventHandler(handler);
    } else if (synchronous) {
        // A timed-out wait marks the stream broken and cancels the operation; the extra reference
        // keeps the handler alive until the Release below.
        if (handler->WaitCompleteIO(timeout) != WAIT_OBJECT_0) {
            // The buffer must not stay in use once the caller goes on.
            SetFlags(kGoStreamBroken, true);
            vmplat::CancelOverlapped(handler->GetHandle(), handler);
            hr = E_FAIL;
        } else {
            if (count != nullptr) *count = direct + handler->GetBytesTransferred();
            if (handler->GetError() != 0) hr = HRESULT_FROM_WIN32(handler->GetError());
        }
    }
    if (synchronous) handler->Release();
    return hr;
}

HRESULT CGoStream::Read(void* buffer, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                        CGoEventHandler* handler)
{
    return Transfer(kGoEventRead, buffer, size, count, timeout, callback, handler);
}

HRESULT CGoStream::Write(const void* data, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                         CGoEventHandler* handler)
{
    // Transfer only reads the buffer of a write.
    return Transfer(kGoEventWrite, const_cast<void*>(data), size, count, timeout, callback, handler);
}

HRESULT CGoStream::ReadInputBuffer(DWORD timeout, CGoCallBackBase* callback)
{
    // Unread bytes remain: nothing is read and the callback runs at once with S_OK.
    if (m_inputPosition.load() < m_inputLength.load()) {
        return callback != nullptr ? callback->CallBack(S_OK, TRUE) : S_OK;
    }
    m_inputPosition = 0;
    m_inputLength = 0;
    BYTE* input = nullptr;
    DWORD size = 0;
    {
        // Buffer and size are read under the lock, as MakeInputRoom and RestoreInputBufferSize may
        // replace them.
        CGoAutoLock lock(&m_lock);
        input = m_input.get();
        size = m_inputSize;
    }
    // With a callback the read finishes through a CGoCB_TryReadInputBuffer that wraps it; without
    // one it is synchronous.
    CGoCB_TryReadInputBuffer* continuation =
        callback != nullptr
            ? new CGoCB_TryReadInputBuffer(callback, this, CGoCB_StreamOperation::ReactorOf(callback), timeout)
            : nullptr;
    DWORD count = 0;
    HRESULT hr = S_OK;
    if (IsEncrypting()) {
        hr = m_encryption.Read(this, input, size, &count, timeout, continuation);
    } else {
        hr = Read(input, size, &count, timeout, continuation, nullptr);
    }
    // Only a synchronous read sets the length here: its count on S_OK, 0 on S_FALSE or any
    // failure.
    if (callback == nullptr) m_inputLength = hr == S_OK ? count : 0;
    return hr;
}

// Unchecked: the writer reads its buffer without the lock. Only the writer
// and the completion of its own flush replace the buffer, and that
// completion comes after these reads; the lock is not held here as a write
// that fails at once runs its callbacks on this thread.
HRESULT CGoStream::FlushOutputBuffer(DWORD timeout, DWORD* count, CGoCallBackBase* callback) NO_THREAD_SAFETY_ANALYSIS
{
    CGoCB_TryFlushOutputBuffer* continuation =
        callback != nullptr ? new CGoCB_TryFlushOutputBuffer(callback, this, CGoCB_StreamOperation::ReactorOf(callback))
                            : nullptr;
    const DWORD waiting = m_OutputBufferPos.load();
    DWORD written = 0;
    HRESULT hr = S_OK;
    // Gathered frames exist: the bytes still in m_output become one last frame, and all frames go
    // out in a single write.
    if (!m_frames.empty()) {
        hr = waiting != 0 ? m_encryption.AppendFrame(m_output.get(), waiting, m_frames) : S_OK;
        if (FAILED(hr)) {
            // An AppendFrame failure runs the continuation with the error and flag FALSE, and
            // nothing is written.
            if (continuation != nullptr) continuation->CallBack(hr, FALSE);
        } else {
            hr = Write(m_frames.data(), static_cast<DWORD>(m_frames.size()), &written, timeout, continuation, nullptr);
            // written was the frames' byte count, not the plain bytes they carry, so it is reset
            // to waiting.
            written = waiting;  // the frames carried them
        }
    } else if (IsEncrypting()) {
        hr = m_encryption.Write(this, m_output.get(), waiting, &written, timeout, continuation);
    } else {
        hr = Write(m_output.get(), waiting, &written, timeout, continuation, nullptr);
    }
    // With a callback the position and buffer sizes are left unchanged here.
    if (callback != nullptr) return hr;
    // A short write is only logged; the position is reset anyway and the caller is told all
    // waiting bytes went.
    if (written != waiting) GoLogWarningText("CGoStream::FlushOutputBuffer() : cbWritten != m_OutputBufferPos");
    if (count != nullptr) *count = waiting;
    m_OutputBufferPos = 0;
    RestoreOutputBufferSize();
    return hr;
}

HRESULT CGoStream::GatherOutput(DWORD timeout)
{
    if (IsEncrypting()) {
        // Encrypting: a full buffer is sealed into a frame and reused from position 0, until the
        // frames reach kGoMaxGatheredBytes.
        if (m_frames.size() < kGoMaxGatheredBytes) {
            const HRESULT hr = m_encryption.AppendFrame(m_output.get(), m_outputSize, m_frames);
            if (SUCCEEDED(hr)) m_OutputBufferPos = 0;
            return hr;
        }
    } else if (m_outputSize < kGoMaxGatheredBytes) {
        // Plain: the full buffer doubles, keeping its bytes and position, e.g. 4096 full becomes
        // 8192 with writing going on at 4096, capped at kGoMaxGatheredBytes.
        ReplaceBuffer(m_output, m_outputSize, std::min(m_outputSize * 2, kGoMaxGatheredBytes), 0, m_outputSize);
        return S_OK;
    }
    // At the cap everything gathered is flushed synchronously.
    return FlushOutputBuffer(timeout, nullptr, nullptr);
}

HRESULT CGoStream::WriteToOutputBuffer(const void* data, DWORD* length, DWORD timeout)
{
    CGoAutoLock lock(&m_outputLock);
    const auto* bytes = static_cast<const BYTE*>(data);
    const DWORD wanted = *length;
    DWORD taken = 0;
    HRESULT hr = S_OK;
    // Copies in chunks that fit: e.g. 5000 bytes into an empty 4096 buffer take 4096, then, once
    // gathering grows it, 904 more. On a failure length reports the bytes taken so far.
    while (taken < wanted) {
        if (m_OutputBufferPos.load() == m_outputSize) {
            hr = GatherOutput(timeout);
            if (FAILED(hr)) break;
        }
        const DWORD position = m_OutputBufferPos.load();
        const DWORD chunk = std::min(wanted - taken, m_outputSize - position);
        std::memcpy(m_output.get() + position, bytes + taken, chunk);
        m_OutputBufferPos = position + chunk;
        taken += chunk;
    }
    *length = taken;
    return hr;
}

// Unchecked: the one reader reads its buffer without a lock on each call;
// only its own steps replace the buffer (MakeInputRoom,
// RestoreInputBufferSize), never while it reads.
HRESULT CGoStream::ReadFromInputBuffer(void* buffer, DWORD* length, DWORD timeout) NO_THREAD_SAFETY_ANALYSIS
{
    auto* bytes = static_cast<BYTE*>(buffer);
    const DWORD wanted = *length;
    DWORD delivered = 0;
    HRESULT hr = S_OK;
    while (delivered < wanted) {
        DWORD position = m_inputPosition.load();
        // An exhausted buffer is refilled by a synchronous read, after which reading restarts at
        // position 0.
        if (position >= m_inputLength.load()) {
            hr = ReadInputBuffer(timeout, nullptr);
            if (FAILED(hr)) break;
            // A read that brings nothing, such as from a peer that closed, ends with E_FAIL rather
            // than looping.
            if (m_inputLength.load() == 0) {
                hr = E_FAIL;
                break;
            }
            position = 0;
        }
        const DWORD chunk = std::min(wanted - delivered, m_inputLength.load() - position);
        std::memcpy(bytes + delivered, m_input.get() + position, chunk);
        m_inputPosition = position + chunk;
        delivered += chunk;
    }
    *length = delivered;
    return hr;
}

void CGoStream::SetInputLength(DWORD length)
{
    CGoAutoLock lock(&m_lock);
    m_inputLength = std::min(length, m_inputSize);
}

void CGoStream::SetOutputPosition(DWORD position)
{
    CGoAutoLock lock(&m_outputLock);
    m_OutputBufferPos = position;
}

void CGoStream::ReplaceBuffer(std::unique_ptr<BYTE[]>& buffer, DWORD& size, DWORD newSize, DWORD from, DWORD count)
{
    // Copies count bytes starting at from to the front of the new buffer; count must fit newSize.
    std::unique_ptr<BYTE[]> replaced(new BYTE[newSize]);
    std::memcpy(replaced.get(), buffer.get() + from, count);
    buffer = std::move(replaced);
    size = newSize;
}

void CGoStream::ResizeBuffer(std::unique_ptr<BYTE[]>& buffer, DWORD& size, DWORD defaultSize, const char* what,
                             DWORD from, DWORD count)
{
    GoLogMessageText(GoLogCategoryGeneral, "CGoStream: Resize ", what, " buffer...( ->default ) = ", defaultSize);
    ReplaceBuffer(buffer, size, defaultSize, from, count);
}

void CGoStream::RestoreOutputBufferSize()
{
    CGoAutoLock lock(&m_outputLock);
    if (m_outputSize != m_outputDefaultSize) {
        ResizeBuffer(m_output, m_outputSize, m_outputDefaultSize, "output", 0,
                     std::min(m_outputSize, m_outputDefaultSize));
    }
    // The gathered frames have gone out with the write that ended.
    std::vector<BYTE>().swap(m_frames);
}

void CGoStream::RestoreInputBufferSize()
{
    CGoAutoLock lock(&m_lock);
    const DWORD position = m_inputPosition.load();
    const DWORD unread = m_inputLength.load() - position;
    // Only shrinks when the unread bytes fit the default size; e.g. position 10000 and length
    // 11000 move the 1000 unread bytes to the front of a default-size buffer.
    if (m_inputSize == m_inputDefaultSize || unread > m_inputDefaultSize) return;
    ResizeBuffer(m_input, m_inputSize, m_inputDefaultSize, "input", position, unread);
    m_inputPosition = 0;
    m_inputLength = unread;
}

// Unchecked, as ReadFromInputBuffer: the one reader's look at its own buffer.
const BYTE* CGoStream::PeekInput(DWORD* count) const NO_THREAD_SAFETY_ANALYSIS
{
    const DWORD position = m_inputPosition.load();
    *count = m_inputLength.load() - position;
    return m_input.get() + position;
}

void CGoStream::SkipInput(DWORD count)
{
    const DWORD position = m_inputPosition.load(std::memory_order_relaxed);
    const DWORD held = m_inputLength.load(std::memory_order_relaxed);
    // The skip is clamped to what is unread, e.g. position 10, length 50, skip 100 leaves position
    // 50.
    m_inputPosition.store(position + std::min(count, held - position), std::memory_order_relaxed);
}

BYTE* CGoStream::MakeInputRoom(DWORD* room)
{
    CGoAutoLock lock(&m_lock);
    const DWORD position = m_inputPosition.load();
    const DWORD unread = m_inputLength.load() - position;
    // Unread bytes move to the front first, e.g. position 100, length 300 leaves 200 bytes at 0,
    // so a size of 1000 gives 800 of room at offset 200.
    if (position > 0) {
        std::memmove(m_input.get(), m_input.get() + position, unread);
        m_inputPosition = 0;
        m_inputLength = unread;
    }
    // A full buffer doubles up to kGoMaxInputBytes; at the cap no room is given and null returned.
    if (unread == m_inputSize) {
        if (m_inputSize >= kGoMaxInputBytes) {
            *room = 0;
            return nullptr;
        }
        ReplaceBuffer(m_input, m_inputSize, std::min(m_inputSize * 2, kGoMaxInputBytes), 0, unread);
    }
    *room = m_inputSize - unread;
    return m_input.get() + unread;
}

HRESULT CGoStream::ReadMoreInput(DWORD timeout, CGoCallBackBase* callback)
{
    DWORD room = 0;
    BYTE* free = MakeInputRoom(&room);
    // No room: the callback hears E_FAIL at once and nothing is read.
    if (free == nullptr) return callback->CallBack(E_FAIL, TRUE);
    // The continuation is given the length of the unread bytes that precede the free room.
    auto* continuation = new CGoCB_TryReadInputBuffer(callback, this, CGoCB_StreamOperation::ReactorOf(callback),
                                                      timeout, m_inputLength.load());
    DWORD count = 0;
    if (IsEncrypting()) return m_encryption.Read(this, free, room, &count, timeout, continuation);
    return Read(free, room, &count, timeout, continuation, nullptr);
}

HRESULT CGoStream::TakeWaitingInput(DWORD* count)
{
    *count = 0;
    // Encrypted input cannot be taken raw; nothing is taken and S_OK returned with a count of 0.
    if (IsEncrypting()) return S_OK;
    DWORD room = 0;
    BYTE* free = MakeInputRoom(&room);
    if (free == nullptr) return E_FAIL;
    DWORD got = 0;
    // The descriptor stays this stream's while its bytes are taken.
    CHandleHold hold(*this);
    // False leaves the wait to the reactor and returns S_OK with a count of 0; an immediate 0-byte
    // transfer returns S_FALSE below.
    if (!vmplat::TransferAtOnce(hold.Get(), false, free, room, &got)) return S_OK;  // the reactor's to wait for
    hold.End();
    if (got == 0) return S_FALSE;
    SetInputLength(m_inputLength.load() + got);
    *count = got;
    return S_OK;
}

HRESULT CGoStream::StartResponseLoop(CGoXmlRpcClientContext* context, CGoReactorBase* reactor)
{
    context->ReadLoopDocument(this, new CGoCB_StreamResponse(this, reactor, context));
    return S_OK;
}

HRESULT CGoStream::ConnectSSL(DWORD timeout, CGoCallBackBase* callback)
{
    return m_encryption.ConnectSSL(this, timeout, callback) ? S_OK : E_FAIL;
}

HRESULT CGoStream::AcceptSSL(DWORD timeout, CGoCallBackBase* callback)
{
    return m_encryption.AcceptSSL(this, timeout, callback) ? S_OK : E_FAIL;
}
