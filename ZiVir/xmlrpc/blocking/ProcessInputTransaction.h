// Serves the documents a context's read job received: each gets a posting
// of its own, so several may be served at once on different workers while
// the read job goes on reading. A request goes to the context's serving, an
// answer to its waiting request.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/xmlrpc/context/ClientContextTransaction.h"
#include "platform/GoThreadSafety.h"

#include <deque>

class CGoBasePacket;

class CProcessInputTransaction : public CClientContextTransaction {
public:
    explicit CProcessInputTransaction(CGoXmlRpcClientContext* context);
    ~CProcessInputTransaction() override;

    // Queues the packet (taking over the caller's reference) and posts one
    // run for it; a stopped job drops it.
    void Push(CGoBasePacket* packet);
    // Takes no more packets and drops the queued ones.
    void Stop();
    void ProcessXmlRpcPacket(CGoBasePacket* packet);

    int Execute() override;

private:
    CGoCriticalSection m_lock;
    std::deque<CGoBasePacket*> m_queue GUARDED_BY(m_lock);
    bool m_enabled GUARDED_BY(m_lock) = true;
};
