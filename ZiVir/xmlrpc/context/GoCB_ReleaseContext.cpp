/*
 * A callback that queues its context's release once the awaited operation completes, then hands
 * the result on.
 */
#include "ZiVir/xmlrpc/context/GoCB_ReleaseContext.h"

#include "ZiVir/xmlrpc/context/PostReleaseContextTransaction.h"

CGoCB_ReleaseContext::CGoCB_ReleaseContext(CGoCallBackBase* parent, CGoXmlRpcClientContext* context)
    : CGoCallBackBase(parent), CGo_RefContext(context)
{
    SetName("CGoCB_ReleaseContext");
}

HRESULT CGoCB_ReleaseContext::CallBack(HRESULT hr, BOOL synchronous)
{
    // The release is posted before the base informs the parent; a post the pool refuses deletes
    // the transaction.
    CGoContextTransaction::Post(new CPostReleaseContextTransaction(static_cast<CGoXmlRpcClientContext*>(GetContext())));
    return CGoCallBackBase::CallBack(hr, synchronous);
}
