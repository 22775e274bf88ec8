/*
 * Runs once: closes its context asynchronously through the context's manager, skipping the close
 * when the context has no manager, then releases itself.
 */
#include "ZiVir/xmlrpc/PostCloseContextTransaction.h"

#include "ZiVir/xmlrpc/GoXmlRpcManagerBase.h"

int CPostCloseContextTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    if (CGoXmlRpcManagerBase* manager = context->GetManager()) manager->CloseClientContext(context, true);
    Release();
    return 0;
}
