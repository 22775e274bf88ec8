#include "ZiVir/xmlrpc/GoXmlRpcManager.h"

#include "ZiVir/rtl/GoAutoLock.h"
#include "ZiVir/xmlrpc/GoXmlRpcNotifyInfo.h"

#include <memory>

void CGoXmlRpcManager::SetEventHandler(CGoXmlRpcEventHandler* handler)
{
    CGoAutoLock lock(&m_lock);
    m_eventHandler = handler;
}

HRESULT CGoXmlRpcManager::NotifyEventHandler(CGoXmlRpcContextBase* context, LONG state, LONG code)
{
    CGoRefPtr<CGoXmlRpcEventHandler> handler;
    {
        CGoAutoLock lock(&m_lock);
        handler = m_eventHandler;
    }
    if (!handler) return S_OK;
    return handler->OnNotify(new XMLRPCNOTIFYINFO(context, state, code));
}
