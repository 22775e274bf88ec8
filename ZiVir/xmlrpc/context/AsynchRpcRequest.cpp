#include "ZiVir/xmlrpc/context/AsynchRpcRequest.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcRequestSlots.h"

AsynchRpcRequest* AsynchRpcRequest::Bind(CGoXmlRpcRequestSlots* table, CGoXmlRpcPendingRequest* slot)
{
    if (slot == nullptr || table == nullptr) return nullptr;
    m_table = table;
    table->AddUse(slot);
    m_completionEvent.Create();
    m_slot = slot;
    return this;
}

bool AsynchRpcRequest::DetachCallback() { return EndUse(true); }

AsynchRpcRequest::~AsynchRpcRequest() { EndUse(false); }

bool AsynchRpcRequest::EndUse(bool detach)
{
    CGoXmlRpcPendingRequest* slot = m_slot.exchange(nullptr);
    if (slot == nullptr) return false;
    // The slot stays in use until ReleaseRequest, which may end the context
    // and its table: the table is not touched after it.
    if (detach) m_table->DetachCallback(slot);
    m_table->ReleaseRequest(slot);
    if (m_completionEvent) m_completionEvent->Set();
    return true;
}
