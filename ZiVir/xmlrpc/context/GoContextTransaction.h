// A one-shot transaction about one client context: it holds the context for
// its life, runs once on a pool worker and deletes itself at the end of its
// Execute (or, re-posted, lives on until a later run ends it). A transaction
// that the pool refuses is deleted at once, so nothing waits for a run that
// cannot come.
#pragma once

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "platform/WinTypes.h"

class CGoContextTransaction : public CGoTransaction, public CGo_RefContext {
public:
    // The name must be a static text (see CGoTransaction).
    CGoContextTransaction(const char* name, CGoXmlRpcClientContext* context)
        : CGoTransaction(name), CGo_RefContext(context)
    {}

    CGoXmlRpcClientContext* GetClientContext() const { return static_cast<CGoXmlRpcClientContext*>(GetContext()); }

    // Hand the transaction (and the caller's reference) to the pool, at once
    // or after the delay in ms; on failure it is deleted and the pool's code
    // returned.
    static HRESULT Post(CGoContextTransaction* transaction);
    static HRESULT PostDelayed(CGoContextTransaction* transaction, int delayMs);
};
