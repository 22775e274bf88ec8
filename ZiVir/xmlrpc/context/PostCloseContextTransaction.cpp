/*
 * On a pool worker, asks the context's manager to close it asynchronously, then drops this
 * transaction's reference.
 */
#include "ZiVir/xmlrpc/context/PostCloseContextTransaction.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"

int CPostCloseContextTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    if (CGoXmlRpcManagerBase* manager = context->GetManager()) manager->CloseClientContext(context, true);
    Release();
    return 0;
}
