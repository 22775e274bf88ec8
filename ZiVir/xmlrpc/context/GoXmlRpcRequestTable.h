// The pending requests of one client context. Each request that waits for
// its answer (or for its write, when one-way) holds a slot; the request id
// is slot x 0x10000 + sequence, so an answer finds its slot by the id's high
// half and one comparison. Slots are reused, never freed while the table
// lives, so a steady stream of calls allocates nothing after the first.
//
// A slot is in use while it has uses: the sender's, one per asynchronous
// request record (AsynchRpcRequest) and one per delivery that found it. The
// last release frees the slot. Completion (an answer or a failure), cancel
// (CancelAll, the context's Close) and detach (the caller gives up an
// asynchronous call) each store the request's outcome once; whichever takes
// the callback off the slot is the only one to run it, after the table's
// lock is left.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcRequestSlots.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <memory>
#include <vector>

class AsynchRpcRequest;
class AsynchRpcRequestCallBack;
class CGoXmlRpcContextBase;
class CGoXmlRpcOutputPacket;

// Slots a table has at most: ids stay positive.
constexpr std::size_t kGoXmlRpcMaxRequestSlots = 0x7FFF;

class CGoXmlRpcPendingRequest {
public:
    CGoXmlRpcPendingRequest() = default;
    CGoXmlRpcPendingRequest(const CGoXmlRpcPendingRequest&) = delete;
    CGoXmlRpcPendingRequest& operator=(const CGoXmlRpcPendingRequest&) = delete;

    // -1 while the slot is free.
    LONG GetRequestId() const { return m_requestId.load(); }
    LONG GetUseCount() const { return m_useCount.load(); }
    // The outcome: 0 until the request completes (and after an answer without
    // "error"); the answer's "error" code, the failure given to
    // CompleteRequest, XMLRPC_E_REQUEST_CANCELLED, or E_ABORT once the caller
    // gave the call up.
    HRESULT GetStatus() const { return m_status.load(); }
    // The document that carries the request: valid while the caller holds a
    // use of the slot.
    CGoXmlRpcOutputPacket* GetOutputPacket() const { return m_packet; }

    // Manual-reset events, reset when the slot is taken. Completion: the
    // blocking sender's answer has arrived. Released: the last use is gone.
    // Done: the request is over; set by CancelAll and by the code that
    // delivers its answer (CompleteRequest sets no event).
    CGoKernelEvent& GetCompletionEvent() { return m_completion; }
    CGoKernelEvent& GetReleasedEvent() { return m_released; }
    CGoKernelEvent& GetDoneEvent() { return m_done; }

private:
    friend class CGoXmlRpcRequestTable;

    std::atomic<LONG> m_useCount{0};
    std::atomic<LONG> m_requestId{-1};
    // The caller's documents; null once the caller gave the call up.
    CGoXmlDocument* m_request = nullptr;
    CGoXmlDocument* m_response = nullptr;
    CGoKernelEvent m_completion{true, false};
    CGoKernelEvent m_released{true, false};
    CGoKernelEvent m_done{true, false};
    std::atomic<HRESULT> m_status{S_OK};
    bool m_finished = false;  // an outcome is stored; later completions keep it
    CGoXmlRpcOutputPacket* m_packet = nullptr;
    AsynchRpcRequestCallBack* m_callback = nullptr;
};

class CGoXmlRpcRequestTable : public CGoXmlRpcRequestSlots {
public:
    CGoXmlRpcRequestTable() = default;
    // Gives back the packets of slots still in use.
    ~CGoXmlRpcRequestTable();
    CGoXmlRpcRequestTable(const CGoXmlRpcRequestTable&) = delete;
    CGoXmlRpcRequestTable& operator=(const CGoXmlRpcRequestTable&) = delete;

    // Takes a slot (a freed one first) with one use for the sender, stamps
    // the first Body/"XmlRpcRequest" of the request with "reqID" and
    // "timeout" (the stamped time-out, see GoStampedXmlRpcTimeout) and moves
    // the request into the slot's output packet, which leaves the caller's
    // document empty. With a callback the slot keeps it, and an
    // AsynchRpcRequest handed to the callback holds one more use.
    // E_OUTOFMEMORY when all kGoXmlRpcMaxRequestSlots slots are in use or
    // memory runs out; nothing is then registered or moved.
    HRESULT RegisterRequest(CGoXmlRpcContextBase* context, CGoXmlRpcPendingRequest** slot, CGoXmlDocument* request,
                            CGoXmlDocument* response, AsynchRpcRequestCallBack* callback, int timeout);
    // The slot in use under exactly this id, with one use added for the
    // caller; false and null for any other id (a late, repeated or forged
    // answer).
    bool FindRequest(LONG requestId, CGoXmlRpcPendingRequest** slot);
    // Stores the request's outcome: with hr 0 the answer (answer, when given,
    // is first swapped into the caller's response document; then its
    // "error" code, or E_FAIL without "XmlRpcResponse"); any other hr as it
    // is, cancelling the packet. A request that already has its outcome
    // keeps it and logs "Broken XmlRpc request.". A callback still on the
    // slot then hears the outcome with the synchronous flag. Returns the
    // outcome; E_FAIL for a slot no longer in use.
    HRESULT CompleteRequest(CGoXmlRpcContextBase* context, CGoXmlRpcPendingRequest* slot, HRESULT hr, BOOL synchronous,
                            CGoXmlDocument* answer = nullptr);
    // The write of a one-way asynchronous request ended with hr: the request
    // takes hr as its outcome unless it already has one, and its callback
    // hears the outcome. Nothing for an id no longer in use.
    void CompleteWrittenRequest(LONG requestId, HRESULT hr, BOOL synchronous);
    // Drops one use. The last one frees the slot, sets its released event,
    // cancels the packet of a failed or cancelled request (so a one-way
    // request is still written) and gives the packet back; a callback still
    // on the slot hears E_FAIL: its request ended without an answer.
    void ReleaseRequest(CGoXmlRpcPendingRequest* slot) override;
    // Every request in use gets XMLRPC_E_REQUEST_CANCELLED, its packet is
    // cancelled and its done event set; the callbacks taken off then hear
    // the code.
    void CancelAll();
    // The caller gives up an asynchronous call: its callback is taken off
    // and abandoned, its documents are no longer touched, and its packet is
    // cancelled once the slot is freed.
    void DetachCallback(CGoXmlRpcPendingRequest* slot) override;
    // One more use of a slot in use (an asynchronous request record's).
    void AddUse(CGoXmlRpcPendingRequest* slot) override;

    // Slots ever made (in use or free).
    std::size_t GetSlotCount();

private:
    bool IsLiveLocked(const CGoXmlRpcPendingRequest* slot) const REQUIRES(m_lock);
    HRESULT ReadAnswerLocked(CGoXmlRpcContextBase* context, CGoXmlRpcPendingRequest* slot) REQUIRES(m_lock);

    // Also guards the fields of the slots (CGoXmlRpcPendingRequest).
    CGoCriticalSection m_lock;
    std::vector<std::unique_ptr<CGoXmlRpcPendingRequest>> m_slots GUARDED_BY(m_lock);
    std::deque<std::size_t> m_free GUARDED_BY(m_lock);
    DWORD m_sequence GUARDED_BY(m_lock) = 1;
};
