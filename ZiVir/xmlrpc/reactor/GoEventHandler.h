// The record of one outstanding read, write or wait for a client of a
// connection stream. It is at once the OVERLAPPED record handed to the
// completion port, a reference-counted object and a pool transaction: when
// its operation ends, the reactor (or the stream itself, for an operation
// that failed at once) posts it to the pool, and OnEvent works out the
// result and calls the operation's callback there. A synchronous caller
// waits on the handler's wait event instead of a callback.
//
// References: one for the operation from creation until OnEvent, one for
// each post until Execute (or the pool's Abandon), and one more held by a
// synchronous caller while it waits. A repeat of the operation reuses the
// handler with the operation's reference.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/reactor/GoStreamBase.h"
#include "platform/CompletionPort.h"
#include "platform/WinTypes.h"

#include <memory>

// Event types of stream handlers; socket event handlers carry their event
// mask instead.
constexpr LONG kGoEventRead = 1;
constexpr LONG kGoEventWrite = 2;
constexpr LONG kGoEventWaitForClient = 8;

class CGoEventHandler : public OVERLAPPED, public CGoTransaction {
public:
    // Holds the stream with a reference (a null stream is logged); the
    // callback is held without one: its operation owns it. Event type 0.
    CGoEventHandler(int handle, CGoStreamBase* stream, CGoCallBackBase* callback);
    ~CGoEventHandler() override;

    // The handler of a completion record (null for a null record).
    static CGoEventHandler* FromOverlapped(OVERLAPPED* overlapped)
    {
        return overlapped != nullptr ? static_cast<CGoEventHandler*>(overlapped) : nullptr;
    }

    void SetEventType(LONG type) { m_lEvent = type; }
    LONG GetEventType() const { return m_lEvent; }
    // The read or write, kept for a repeat.
    void SetOperation(void* buffer, DWORD size, DWORD timeout);
    void* GetBuffer() const { return m_buffer; }
    DWORD GetSize() const { return m_size; }
    DWORD GetTimeout() const { return m_timeout; }

    // Before a repeat: the bytes the failed try moved are kept (a repeat
    // moves only the rest), and the record's status and byte words are
    // cleared.
    void ResetOverlapped();
    // Bytes moved by earlier tries of the operation.
    DWORD GetBytesMoved() const { return m_moved; }
    // Where a repeated operation reports its count.
    DWORD* GetSpareCount() { return &m_spareCount; }
    LONG GetRepeatCount() const { return m_repeatCount; }
    void IncrementRepeatCount() { ++m_repeatCount; }

    // The operation's Win32 error; 0 none.
    void SetError(DWORD error) { m_error = error; }
    DWORD GetError() const { return m_error; }
    DWORD GetBytesTransferred() const { return m_bytesTransferred; }

    // A new wait event for a synchronous caller.
    void CreateIOEvent();
    // Waits for the operation's end; a result other than WAIT_OBJECT_0 is
    // logged.
    DWORD WaitCompleteIO(DWORD timeoutMs);

    int GetHandle() const { return m_Handle; }
    CGoStreamBase* GetStream() const { return m_pStream.Get(); }
    CGoCallBackBase* GetCallBack() const { return m_callback; }

    // The operation has ended: its result (the stored error, or the
    // record's outcome for a read or write) goes to the callback, with the
    // byte count of a stream-operation callback, on this thread with the
    // synchronous flag 0; then the wait event is set and the operation's
    // reference dropped. Without stream the callback hears E_FAIL. 0.
    virtual HRESULT OnEvent();
    // The pool runs OnEvent, then drops the post's reference.
    int Execute() override;
    // The pool drops the posted handler at its stop: one without callback
    // is finished as Execute would (a synchronous caller gets the
    // operation's outcome), one with a callback is dropped (see Drop); the
    // post's reference goes too.
    void Abandon() override;
    // The operation will never end: its callback is abandoned, a waiter is
    // released and the operation's reference dropped.
    void Drop();

private:
    CGoCallBackBase* m_callback;
    const int m_Handle;
    LONG m_lEvent = 0;
    CGoRefPtr<CGoStreamBase> m_pStream;
    DWORD m_error = 0;
    DWORD m_bytesTransferred = 0;
    std::unique_ptr<CGoKernelEvent> m_waitEvent;
    LONG m_repeatCount = 0;
    void* m_buffer = nullptr;
    DWORD m_size = 0;
    DWORD m_timeout = 0;
    DWORD m_spareCount = 0;
    DWORD m_moved = 0;
};

// Adds a reference and posts the handler to the transaction pool, where its
// OnEvent runs. A pool that is not running drops it at once (see Abandon).
void GoPostEventHandler(CGoEventHandler* handler);
