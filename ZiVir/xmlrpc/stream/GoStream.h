// A connection stream: the buffered byte stream under one XML-RPC
// connection. It owns the connection's descriptor, an input and an output
// buffer of 8192 bytes, the connection's traffic encryption and a copy of
// its connection record. Reads and writes are overlapped: each goes out with
// an event handler and ends through the reactor, which hands the handler to
// the pool, where the operation's callback runs. Every flushed output buffer
// is one write, and with a traffic method (state bit 8) one frame.
//
// The manager that created the stream owns it (held with a reference) and
// gives it the reactor. CGoPipeStream adds connecting, listening, accepting
// and closing for local pipes; the socket stream comes with TLS.
//
// Threads: the output lock guards the output buffer for a whole
// WriteToOutputBuffer (its synchronous flushes included) and the buffer size
// restores; the stream lock guards the descriptor, the record and Close, so
// a close never waits for a writer (it ends the writer's wait instead). One
// reader at a time uses the input buffer (the read loop keeps one read in
// flight).
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcLimits.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/reactor/GoStreamBase.h"
#include "ZiVir/xmlrpc/stream/GoStreamTrafficEncryption.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

class CGoCallBackBase;
class CGoReactorBase;
class CGoXmlRpcClientContext;

constexpr DWORD kGoStreamBufferSize = 8192;
// How far the input buffer grows for one gathered document: the largest one
// a peer may send, and one more read.
constexpr DWORD kGoMaxInputBytes = static_cast<DWORD>(kGoMaxDocumentBytes) + kGoStreamBufferSize;
// How much of a document is gathered for one write before it goes out
// synchronously: the systems' documents are far smaller and leave in one.
constexpr DWORD kGoMaxGatheredBytes = static_cast<DWORD>(kGoMaxDocumentBytes);

class CGoStream : public CGoStreamBase {
public:
    // Both buffers empty at the default size, no descriptor, state 0; the
    // owner is held with a reference.
    explicit CGoStream(CGoXmlRpcManagerBase* owner);
    ~CGoStream() override;

    virtual HRESULT Connect(const CGoConnectionInfo& record, DWORD timeout, CGoCallBackBase* callback) = 0;
    virtual HRESULT Listen(const CGoConnectionInfo& record, CGoCallBackBase* callback) = 0;
    virtual HRESULT ListenEx(const CGoConnectionInfo& record, CGoCallBackBase* callback) = 0;
    virtual HRESULT Accept(CGoStream** stream, bool rearm) = 0;
    // Sets bit 4 first (so nothing is repeated), then closes the descriptor,
    // which ends its pending operations with 995; while a call holds the
    // descriptor (CHandleHold), it wakes the holders (WakeHolders) and the
    // last hold to end closes it. 0.
    virtual HRESULT Close();
    // Fills the input buffer. Unread bytes left: done at once (callback with
    // 0 and the flag 1). Otherwise one read of up to 8192 bytes (through the
    // traffic method when one is on); with a callback it ends through a
    // CGoCB_TryReadInputBuffer (a read of 0 bytes then gives S_FALSE).
    virtual HRESULT ReadInputBuffer(DWORD timeout, CGoCallBackBase* callback);
    // In overlapped mode through an event handler; a synchronous call whose
    // wait times out marks the stream broken, cancels the operation and
    // fails with E_FAIL. An operation that fails at once returns E_FAIL and
    // its callback hears the error too. A repeat (the handler given) on a
    // descriptor that a close has freed since moves nothing: it fails with
    // E_FAIL and its handler ends with 995. Outside overlapped mode a plain
    // blocking call.
    HRESULT Read(void* buffer, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                 CGoEventHandler* handler) override;
    HRESULT Write(const void* data, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                  CGoEventHandler* handler) override;

    // Copies the bytes into the output buffer. A full buffer with more to
    // come is gathered for the document's one write: it grows, or with a
    // traffic method becomes a frame kept for that write; once the gathered
    // bytes reach kGoMaxGatheredBytes they are flushed synchronously, and a
    // failed flush ends the copy. *length: in, the bytes given; out, the
    // bytes taken.
    HRESULT WriteToOutputBuffer(const void* data, DWORD* length, DWORD timeout);
    // Writes the gathered and the waiting bytes as one write (the waiting
    // ones as one more frame with a traffic method). With a callback the
    // write ends through a CGoCB_TryFlushOutputBuffer; without one the
    // position is 0 afterwards and *count (when asked) the bytes that were
    // waiting in the buffer.
    HRESULT FlushOutputBuffer(DWORD timeout, DWORD* count, CGoCallBackBase* callback);
    // Copies input bytes, refilling synchronously when the buffer is empty:
    // a refill error ends the copy with it, a refill of 0 bytes with E_FAIL.
    // *length: in, the bytes wanted; out, the bytes delivered.
    HRESULT ReadFromInputBuffer(void* buffer, DWORD* length, DWORD timeout);

    // Gathering one document in the input buffer before it is read, so that
    // its reader never waits for the peer: the unread bytes (*count of
    // them), looked at without taking them.
    const BYTE* PeekInput(DWORD* count) const;
    // Takes count of the unread bytes, as a read of them would (at most
    // what PeekInput showed; the one reader orders itself with the fills).
    void SkipInput(DWORD count);
    // Reads more after the unread bytes, which stay: the buffer grows when
    // they fill it (up to kGoMaxInputBytes). Asynchronous only: the callback
    // hears it as after ReadInputBuffer, and E_FAIL at once (flag 1) when
    // the buffer may grow no more.
    HRESULT ReadMoreInput(DWORD timeout, CGoCallBackBase* callback);
    // What the peer has sent already, after the unread bytes, without
    // waiting: S_OK with *count (0 when nothing waits, or with a traffic
    // method, whose frames come only through ReadMoreInput), S_FALSE when the
    // peer has closed, E_FAIL on an error or a full buffer.
    HRESULT TakeWaitingInput(DWORD* count);

    void SetInputLength(DWORD length) override;
    void SetOutputPosition(DWORD position) override;
    void RestoreOutputBufferSize() override;
    // Back to the default size once the unread bytes fit in it (they move
    // to the front); a buffer of the default size is left alone.
    void RestoreInputBufferSize();
    DWORD GetOutputPosition() const { return m_OutputBufferPos.load(); }

    // Starts the context's read loop on this stream: the context's first
    // read, under a CGoCB_StreamResponse on the reactor, with the context's
    // read/write time-out. Each good read starts the next, on this stream,
    // until it is no longer the context's. 0.
    virtual HRESULT StartResponseLoop(CGoXmlRpcClientContext* context, CGoReactorBase* reactor);
    // Who the peer of an accepted connection is, as far as the stream can
    // tell (the user of a pipe client, the address of a socket client);
    // empty when it cannot.
    virtual std::string GetPeerIdentity() const { return {}; }

    HRESULT SetEncryptionMethod(LONG id) { return m_encryption.SetMethod(id); }
    LONG GetEncryptionMethod() { return m_encryption.GetMethodId(); }
    // The TLS handshakes; E_FAIL while TLS is not available.
    HRESULT ConnectSSL(DWORD timeout, CGoCallBackBase* callback);
    HRESULT AcceptSSL(DWORD timeout, CGoCallBackBase* callback);

    // The descriptor; -1 when there is none (after Close, or a failed
    // connect).
    int GetHandle() const { return m_handle.load(); }
    void SetHandle(int handle) { m_handle = handle; }
    CGoConnectionInfo GetConnectionInfo() const;
    CGoXmlRpcManagerBase* GetOwner() const { return m_owner.Get(); }

protected:
    void SetConnectionInfo(const CGoConnectionInfo& record);
    // Close's first half: sets bit 4 and takes the descriptor out of the
    // stream (-1 when there was none); the caller closes it
    // (vmplat::CloseOverlappedHandle).
    int DetachHandle();
    // The owner's reactor, or null.
    CGoReactorBase* GetOwnerReactor() const;
    // A hold on the descriptor for a call that takes its number and uses it
    // over several steps (an accept, a blocking transfer's wait and its send
    // or receive, the start of an overlapped transfer, of a wait for a
    // client or of a connect): the descriptor (-1 when there is none) stays
    // open while any hold lasts, since closed at once its number could go to
    // another descriptor (the next accepted client) that the call would
    // then work on. Close wakes the holders and leaves the descriptor to the
    // last hold to end, which closes it. BeginHold's number is the one to
    // use; EndHold once for each BeginHold.
    int BeginHold();
    void EndHold();
    bool IsHeld() const REQUIRES(m_lock) { return m_holds > 0; }
    // A hold for the scope, which may end earlier (End). The stream itself
    // stays until the scope ends: an operation started under the hold may
    // complete, and let go of the stream, before the hold ends.
    class CHandleHold {
    public:
        explicit CHandleHold(CGoStream& stream) : m_stream(&stream), m_handle(stream.BeginHold()) {}
        ~CHandleHold() { End(); }
        CHandleHold(const CHandleHold&) = delete;
        CHandleHold& operator=(const CHandleHold&) = delete;

        int Get() const { return m_handle; }
        void End()
        {
            if (!m_held) return;
            m_held = false;
            m_stream->EndHold();
        }

    private:
        const CGoRefPtr<CGoStream> m_stream;
        const int m_handle;
        bool m_held = true;
    };
    // Close's wake for the calls that hold the descriptor it closes: a
    // shutdown, which ends their waits on a socket. A stream whose
    // descriptor a shutdown must not reach wakes them its own way.
    virtual void WakeHolders(int handle) REQUIRES(m_lock);

    mutable CGoCriticalSection m_lock;
    CGoCriticalSection m_outputLock;

private:
    // One read or write (kGoEventRead or kGoEventWrite).
    HRESULT Transfer(LONG type, void* buffer, DWORD size, DWORD* count, DWORD timeout, CGoCallBackBase* callback,
                     CGoEventHandler* handler);
    // Whether the traffic method carries the buffers now.
    bool IsEncrypting();
    // A new buffer of newSize for the buffer, holding its count bytes from
    // `from` on at its front.
    static void ReplaceBuffer(std::unique_ptr<BYTE[]>& buffer, DWORD& size, DWORD newSize, DWORD from, DWORD count);
    // The same back to the default size, with its log line.
    static void ResizeBuffer(std::unique_ptr<BYTE[]>& buffer, DWORD& size, DWORD defaultSize, const char* what,
                             DWORD from, DWORD count);
    // Makes room in the full output buffer (see WriteToOutputBuffer).
    HRESULT GatherOutput(DWORD timeout) REQUIRES(m_outputLock);
    // Moves the unread bytes to the front and grows a full buffer; where
    // the next bytes go and how many fit (0: it may grow no more).
    BYTE* MakeInputRoom(DWORD* room);

    std::unique_ptr<BYTE[]> m_input GUARDED_BY(m_lock);
    std::atomic<DWORD> m_inputLength{0};
    DWORD m_inputSize GUARDED_BY(m_lock) = kGoStreamBufferSize;
    std::atomic<DWORD> m_inputPosition{0};
    const DWORD m_inputDefaultSize = kGoStreamBufferSize;
    std::unique_ptr<BYTE[]> m_output GUARDED_BY(m_outputLock);
    DWORD m_outputSize GUARDED_BY(m_outputLock) = kGoStreamBufferSize;
    std::atomic<DWORD> m_OutputBufferPos{0};
    std::vector<BYTE> m_frames GUARDED_BY(m_outputLock);  // the document's frames before its last block
    const DWORD m_outputDefaultSize = kGoStreamBufferSize;
    std::atomic<int> m_handle{-1};
    int m_holds GUARDED_BY(m_lock) = 0;
    std::vector<int> m_closeAfterHold GUARDED_BY(m_lock);
    CGoStreamTrafficEncryption m_encryption;
    CGoConnectionInfo m_record GUARDED_BY(m_lock);
    CGoRefPtr<CGoXmlRpcManagerBase> m_owner;
};

// Test seam: runs when a call took the descriptor (BeginHold) and before it
// uses it, so a test can close the stream there; null (the default) runs
// nothing.
using GoStreamHoldHook = void (*)();
void GoSetStreamHoldHook(GoStreamHoldHook hook);
