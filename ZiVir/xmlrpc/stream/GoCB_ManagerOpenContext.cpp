/*
 * Ends the manager's opening of a client context: on success it passes the cookie out; on failure
 * it lets the event handler decide whether the context is closed.
 */
#include "ZiVir/xmlrpc/stream/GoCB_ManagerOpenContext.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"

CGoCB_ManagerOpenContext::CGoCB_ManagerOpenContext(CGoCallBackBase* parent, CGoXmlRpcManagerBase* manager,
                                                   CGoXmlRpcClientContext* context, DWORD* cookie)
    : CGoCallBackBase(parent), CGo_RefContext(context), m_manager(manager), m_cookie(cookie)
{
    SetName("CGoCB_ManagerOpenContext");
}

HRESULT CGoCB_ManagerOpenContext::CallBack(HRESULT hr, BOOL synchronous)
{
    auto* context = static_cast<CGoXmlRpcClientContext*>(GetContext());
    if (hr == S_OK) {
        // The caller's variable is written only on S_OK and only when it is not null; on failure
        // it is left untouched.
        if (m_cookie != nullptr) *m_cookie = static_cast<DWORD>(context->GetCookie());
    } else {
        CGoXmlRpcContextEventHandler* handler = context->GetEventHandler();
        // A handler returning S_OK keeps the context. Any other return, or no handler at all,
        // closes it through the manager.
        if (handler == nullptr || handler->OnManagerOpenFailed(context, hr) != S_OK) {
            m_manager->CloseClientContext(context, true);
        }
    }
    return CGoCallBackBase::CallBack(hr, synchronous);
}
