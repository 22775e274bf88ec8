/*
 * Holds a queue of received packets for one context. Each push posts one run of this transaction,
 * and each run takes at most one packet from the front and dispatches it by the tag its body
 * holds. Stop ends intake and releases whatever is still queued.
 */
#include "ZiVir/xmlrpc/blocking/ProcessInputTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoBasePacket.h"

CProcessInputTransaction::CProcessInputTransaction(CGoXmlRpcClientContext* context)
    : CClientContextTransaction("CProcessInputTransaction", context)
{}

CProcessInputTransaction::~CProcessInputTransaction() { Stop(); }

void CProcessInputTransaction::Push(CGoBasePacket* packet)
{
    {
        CGoAutoLock lock(&m_lock);
        if (m_enabled) {
            m_queue.push_back(packet);
            // A null here means the queue now owns the reference; otherwise the packet is released
            // below, outside the lock.
            packet = nullptr;
        }
    }
    if (packet != nullptr) {
        packet->Release();
        return;
    }
    // Each posted run holds a reference on the job, given back at the end of Execute; the Release
    // here undoes it when the post fails.
    AddRef();
    // A refused run leaves its packet queued until Stop.
    if (FAILED(GoPostTransaction(this))) Release();
}

void CProcessInputTransaction::Stop()
{
    std::deque<CGoBasePacket*> dropped;
    {
        CGoAutoLock lock(&m_lock);
        m_enabled = false;
        // The queue is swapped out so that the packets are released outside the lock.
        dropped.swap(m_queue);
    }
    for (CGoBasePacket* packet : dropped) packet->Release();
}

void CProcessInputTransaction::ProcessXmlRpcPacket(CGoBasePacket* packet)
{
    CGoXmlDocument& document = packet->GetDocument();
    CGoXmlTag* body = document.GetBody();
    if (body == nullptr) return;
    CGoXmlRpcClientContext* context = GetClientContext();
    // A request is looked for first, so a body with both tags is served as a request.
    if (CGoXmlTag* request = body->FindChild("XmlRpcRequest")) {
        context->ProcessXmlRpcRequest(&document, request);
    } else if (CGoXmlTag* response = body->FindChild("XmlRpcResponse")) {
        context->ProcessXmlRpcResponse(&document, response);
    } else {
        GoLogErrorText("ProcessXmlRpcPacket: XmlRpcResponse is not here.......");
    }
}

int CProcessInputTransaction::Execute()
{
    CGoBasePacket* packet = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        // A run that finds the job stopped, the context closing or the queue empty only drops its
        // reference; a packet still queued waits for Stop.
        if (m_enabled && !GetClientContext()->IsClosing() && !m_queue.empty()) {
            packet = m_queue.front();
            m_queue.pop_front();
        }
    }
    if (packet != nullptr) {
        ProcessXmlRpcPacket(packet);
        packet->Release();
    }
    Release();
    return 0;
}
