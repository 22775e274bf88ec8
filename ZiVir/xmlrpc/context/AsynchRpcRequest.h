// The record of one asynchronous XML-RPC call while it waits: it keeps the
// call's pending-request slot in use (so the answer still finds it), lets
// the caller give the call up, and carries an event that is set when the
// record's hold on the slot ends. The request table creates it, as
// CGoRefHolder<AsynchRpcRequest>, and hands it to the call's
// AsynchRpcRequestCallBack, which then holds it.
#pragma once

#include "ZiVir/rtl/object/GoEvent.h"
#include "ZiVir/rtl/object/GoRef.h"
#include "ZiVir/rtl/object/GoRefPtr.h"

#include <atomic>

class CGoXmlRpcPendingRequest;
class CGoXmlRpcRequestSlots;

class AsynchRpcRequest : public virtual CGoRef {
public:
    AsynchRpcRequest(const AsynchRpcRequest&) = delete;
    AsynchRpcRequest& operator=(const AsynchRpcRequest&) = delete;

    // Ties the record to the slot with one use of it and a new completion
    // event (not signalled, auto-reset); null, and nothing changed, for a
    // null slot.
    AsynchRpcRequest* Bind(CGoXmlRpcRequestSlots* table, CGoXmlRpcPendingRequest* slot);
    // Gives the call up: a callback still waiting on the slot is taken off
    // and abandoned, and the record's use of the slot ends, which sets the
    // completion event. True when this call ended the use; false when it had
    // ended before (or never began).
    bool DetachCallback();

    // Null until bound.
    CGoEvent* GetCompletionEvent() const { return m_completionEvent.Get(); }
    // While bound and not detached, else null.
    CGoXmlRpcPendingRequest* GetSlot() const { return m_slot.load(); }

protected:
    AsynchRpcRequest() = default;
    // Ends the use of the slot (when still held) and sets the event.
    ~AsynchRpcRequest() override;

private:
    // Ends the record's use of the slot once, whoever asks first.
    bool EndUse(bool detach);

    CGoRefPtr<CGoEvent> m_completionEvent;
    CGoXmlRpcRequestSlots* m_table = nullptr;
    std::atomic<CGoXmlRpcPendingRequest*> m_slot{nullptr};
};
