/*
 * Refuses the connection while the manager is suspended; otherwise the socket moves into a set-up
 * transaction, which is released if it cannot be posted.
 */
#include "ZiVir/xmlrpc/blocking/GoXmlRpcListener.h"

#include "ZiVir/xmlrpc/blocking/SocketSetupTransaction.h"

HRESULT CGoXmlRpcListener::OnAccept(std::unique_ptr<CGoSocket>& socket)
{
    if ((m_manager->GetState() & XMLRPC_LISTENER_SUSPENDED) != 0) return E_FAIL;
    auto* setup = new CSocketSetupTransaction(m_manager.Get(), std::move(socket));
    const HRESULT hr = GoPostTransaction(setup);
    if (FAILED(hr)) setup->Release();
    return hr;
}
