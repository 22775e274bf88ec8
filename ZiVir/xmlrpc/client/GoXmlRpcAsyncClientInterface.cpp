/*
 * Binding for an asynchronous stub that reports why it failed: the transport's manager is looked
 * up, the cookie's context is bound, and *hr gets the lookup's failure code,
 * XMLRPC_E_NO_CLIENT_CONTEXT or S_OK.
 */
#include "ZiVir/xmlrpc/client/GoXmlRpcAsyncClientInterface.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/base/XmlRpcErrorCodes.h"
#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

#include <ios>

bool CGoXmlRpcAsyncClientInterface::Init(DWORD cookie, HRESULT* hr)
{
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (const HRESULT found = GoGetXmlRpcManagerRef(manager); FAILED(found)) {
        *hr = found;
        GoLogErrorText("CGoXmlRpcAsyncClientInterface::Init() XmlRpc Manager is not intialized: 0x", std::uppercase,
                       std::hex, static_cast<DWORD>(found));
        return false;
    }
    // Bind leaves the context null when the manager knows no context for the cookie, which the
    // next check catches.
    Bind(manager.Get(), cookie);
    if (GetContext() == nullptr) {
        *hr = XMLRPC_E_NO_CLIENT_CONTEXT;
        return false;
    }
    *hr = S_OK;
    return true;
}
