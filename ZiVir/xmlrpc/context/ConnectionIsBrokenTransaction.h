// How a broken connection is reported. A failed read or write on a context's
// stream (GoReportBrokenStream, beside the streams) flags the stream broken,
// so nothing more is read, written or repeated on it, and, unless the context
// is closing or being released, logs the failure and posts a
// CConnectionIsBrokenTransaction. On a pool worker that transaction runs the
// context's OnConnectionBroken, which acts on the first report of a break
// only, and then starts its reconnect checks (CReconnectTransaction).
#pragma once

#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

class CConnectionIsBrokenTransaction : public CGoContextTransaction {
public:
    explicit CConnectionIsBrokenTransaction(CGoXmlRpcClientContext* context)
        : CGoContextTransaction("CConnectionIsBrokenTransaction", context)
    {}

    int Execute() override;
};
