/*
 * On a pool worker, hands the context to its manager's ReleaseClientContext, then drops this
 * transaction's own reference.
 */
#include "ZiVir/xmlrpc/context/PostReleaseContextTransaction.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"

int CPostReleaseContextTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    if (CGoXmlRpcManagerBase* manager = context->GetManager()) manager->ReleaseClientContext(context);
    Release();
    return 0;
}
