// The root of one read of a context's read loop: it holds the context for
// the read and ends the chain (it has no parent). The loop goes on through
// the CGoStreamResponseTransaction that each good read posts, not through
// this callback.
#pragma once

#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

class CGoCB_StreamResponse : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_StreamResponse(CGoStreamBase* stream, CGoReactorBase* reactor, CGoXmlRpcContextBase* context)
        : CGoCB_StreamOperation(nullptr, stream, reactor), CGo_RefContext(context)
    {
        SetName("CGoCB_StreamResponse");
    }
};
