// The posted release of a client context: on a pool worker, the manager
// takes the context out of service (see CGoXmlRpcManagerBase::
// ReleaseClientContext). Posted when a broken context's reconnect checks give
// up, by the asynchronous close, and by the manager's delayed releases.
// CPostShutdownContextTransaction is the same release under the name the
// shutdown posts it with.
#pragma once

#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

class CPostReleaseContextTransaction : public CGoContextTransaction {
public:
    explicit CPostReleaseContextTransaction(CGoXmlRpcClientContext* context)
        : CGoContextTransaction("CPostReleaseContextTransaction", context)
    {}

    int Execute() override;

protected:
    CPostReleaseContextTransaction(const char* name, CGoXmlRpcClientContext* context)
        : CGoContextTransaction(name, context)
    {}
};

class CPostShutdownContextTransaction : public CPostReleaseContextTransaction {
public:
    explicit CPostShutdownContextTransaction(CGoXmlRpcClientContext* context)
        : CPostReleaseContextTransaction("CPostShutdownContextTransaction", context)
    {}
};
