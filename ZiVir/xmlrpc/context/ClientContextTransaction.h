// A reference-counted job bound to one client context: the context owns one
// reference, and every posting of the job carries one more, which Execute
// gives back when it returns (a posting the pool drops at its stop gives it
// back through Abandon). So a job may be posted again while the context
// still holds it.
#pragma once

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"

class CClientContextTransaction : public CGoTransaction, public CGo_RefContext {
public:
    // The name must be a static text (see CGoTransaction).
    CClientContextTransaction(const char* name, CGoXmlRpcClientContext* context)
        : CGoTransaction(name), CGo_RefContext(context)
    {}

    CGoXmlRpcClientContext* GetClientContext() const { return static_cast<CGoXmlRpcClientContext*>(GetContext()); }
};
