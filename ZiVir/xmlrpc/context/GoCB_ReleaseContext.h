// A callback that ends the use of its context once the operation it waits
// for is over: it posts the context's release (CPostReleaseContextTransaction),
// then passes the result on to its parent. It ends a request sent on a
// context that is to go once that request is over.
#pragma once

#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"

class CGoXmlRpcClientContext;

class CGoCB_ReleaseContext : public CGoCallBackBase, public CGo_RefContext {
public:
    CGoCB_ReleaseContext(CGoCallBackBase* parent, CGoXmlRpcClientContext* context);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
};
