// A document queued for writing on one client context: a request (then its
// pending-request slot owns the packet) or an answer (then the callback that
// waits for the write is its owner). The packet is a pool transaction: the
// context posts it, and its Execute hands it to the context's writer. A
// packet cancelled before its Execute is not written; the writer only
// reports E_FAIL to whoever waits for it. The owner hears about the write
// once: from the writer, or as an Abandon when the packet is dropped.
#pragma once

#include "ZiVir/rtl/object/GoLiveObjectCounters.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "platform/WinTypes.h"

#include <atomic>

class CGoXmlRpcOutputPacket : public CGo_RefContext, public CGoTransaction {
public:
    // Binds the context, takes the document's contents (leaving the caller's
    // document a new empty one) and holds the owner, when given, with a
    // reference. Count 1, for the creator.
    CGoXmlRpcOutputPacket(CGoCallBackBase* owner, CGoXmlRpcContextBase* context, CGoXmlDocument* document, int timeout);
    ~CGoXmlRpcOutputPacket() override;

    // Takes over the reference its post gave and hands the packet to the
    // context's writer (CGoXmlRpcContextBase::WriteOutputPacket): with S_OK
    // to be written, or, cancelled, with E_FAIL after logging "Packet
    // canceled". Returns the writer's result.
    int Execute() override;
    // The packet is dropped unwritten (by the pool at its stop, or from its
    // context's queue when the context closes): the owner's wait for the
    // write is abandoned, then the dropped post's reference given back.
    void Abandon() override;

    // Marks the packet cancelled; 0 the first time, 1 on every later call.
    LONG Cancel();
    bool IsCancelled() const { return m_cancelled.load() != 0; }

    CGoXmlDocument& GetDocument() { return m_document; }
    // Milliseconds allowed for the write.
    int GetTimeout() const { return m_timeout; }
    CGoCallBackBase* GetOwner() const { return m_owner.Get(); }

private:
    CGoLiveObjectCount m_liveCount;
    CGoXmlDocument m_document;
    const int m_timeout;
    CGoRefPtr<CGoCallBackBase> m_owner;
    std::atomic<LONG> m_cancelled{0};
};
