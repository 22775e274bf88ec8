/*
 * Runs a broken-connection report on a worker and posts a reconnect when the context accepts it.
 */
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"

#include "ZiVir/xmlrpc/context/ReconnectTransaction.h"

int CConnectionIsBrokenTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    if (context->OnConnectionBroken(m_broken.Get())) Post(new CReconnectTransaction(context));
    Release();
    return 0;
}
