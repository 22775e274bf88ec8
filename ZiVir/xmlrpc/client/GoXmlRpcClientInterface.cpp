/*
 * The stub base binds its client context once, at construction, and each call checks that binding
 * first: an unbound stub returns XMLRPC_E_NO_CLIENT_CONTEXT, logs only on sends, and still tells
 * an asynchronous callback. Building requests and reading answers go to the context class's static
 * helpers; only sending uses the bound context itself.
 */
#include "ZiVir/xmlrpc/client/GoXmlRpcClientInterface.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

namespace {

void LogUnbound() { GoLogErrorText("CGoXmlRpcClientInterface::SendXmlRpcRequest() : m_pClientContext = NULL."); }

}  // namespace

void CGoXmlRpcClientInterfaceBase::Bind(CGoXmlRpcManager* manager, DWORD cookie)
{
    CGoXmlRpcClientContext* context = nullptr;
    // Cookie 0 selects the default context; any other value is looked up, and an unknown one
    // leaves the pointer null, so the stub stays unbound.
    if (cookie != 0) {
        manager->GetClientContext(cookie, &context);
    } else {
        manager->GetDefaultClientContext(&context);
    }
    m_context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
}

CGoXmlRpcClientInterface::CGoXmlRpcClientInterface(DWORD cookie)
{
    CGoRefPtr<CGoXmlRpcManager> manager;
    // Without a running transport the stub stays unbound rather than failing construction; each
    // later call reports it.
    if (FAILED(GoGetXmlRpcManagerRef(manager))) {
        GoLogErrorText("CGoXmlRpcClientInterface::CGoXmlRpcClientInterface() XmlRpc Manager is not intialized.");
        return;
    }
    Bind(manager.Get(), cookie);
}

CGoXmlRpcClientInterface::CGoXmlRpcClientInterface(CGoXmlRpcManager* manager, DWORD cookie)
{
    // A null manager leaves the stub unbound, without a log line.
    if (manager != nullptr) Bind(manager, cookie);
}

HRESULT CGoXmlRpcClientInterface::CreateRequest(CGoXmlDocument* request, const char* method, CGoXmlTag** element)
{
    *element = nullptr;
    // *element is already null here, so an unbound stub leaves the caller no element to write
    // into.
    if (GetContext() == nullptr) return XMLRPC_E_NO_CLIENT_CONTEXT;
    GUID iid{};
    // The derived stub's interface id selects the remote interface the request is addressed to.
    GetInterfaceId(&iid);
    return CGoXmlRpcClientContext::CreateRequest(request, iid, method, element);
}

HRESULT CGoXmlRpcClientInterface::SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout)
{
    if (GetContext() == nullptr) {
        LogUnbound();
        return XMLRPC_E_NO_CLIENT_CONTEXT;
    }
    return GetContext()->SendXmlRpcRequest(request, response, timeout, nullptr);
}

HRESULT CGoXmlRpcClientInterface::SendXmlRpcRequest(int timeout, AsynchRpcRequestCallBack* callback)
{
    if (GetContext() == nullptr) {
        LogUnbound();
        // With FALSE for synchronous, the callback still hears the outcome even though nothing is
        // sent, so its parent runs as it would after a real send.
        callback->CallBack(XMLRPC_E_NO_CLIENT_CONTEXT, FALSE);
        return XMLRPC_E_NO_CLIENT_CONTEXT;
    }
    // Both documents belong to the callback, so the caller must have built the request in the
    // callback's request document before this call.
    return GetContext()->SendXmlRpcRequest(callback->GetRequestDocument(), callback->GetResponseDocument(), timeout,
                                           callback);
}

HRESULT CGoXmlRpcClientInterface::GetResponse(CGoXmlDocument* response, CGoXmlTag** element)
{
    *element = nullptr;
    if (GetContext() == nullptr) return XMLRPC_E_NO_CLIENT_CONTEXT;
    return CGoXmlRpcClientContext::GetResponse(response, element);
}
