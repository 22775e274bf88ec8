// The posted asynchronous close of a client context, for code that must not
// close it on its own thread (a greeting answered with another cookie than
// the context's): on a pool worker, the manager's CloseClientContext
// (context, asynchronous).
#pragma once

#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

class CPostCloseContextTransaction : public CGoContextTransaction {
public:
    explicit CPostCloseContextTransaction(CGoXmlRpcClientContext* context)
        : CGoContextTransaction("CPostCloseContextTransaction", context)
    {}

    int Execute() override;
};
