// How a broken connection is reported. A failed read or write on a context's
// stream (GoReportBrokenStream, beside the streams) flags the stream broken,
// so nothing more is read, written or repeated on it, and, unless the context
// is closing or being released, logs the failure and posts a
// CConnectionIsBrokenTransaction naming that stream. On a pool worker that
// transaction runs the context's OnConnectionBroken, which acts on the first
// report of a break only, and only while the connection named is still the
// context's, and then starts its reconnect checks (CReconnectTransaction).
// The blocking generation's reports name the socket's holder the same way.
//
// The transaction holds the connection it names: one freed and another made
// at its address would otherwise pass for the one that broke.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

class CConnectionIsBrokenTransaction : public CGoContextTransaction {
public:
    // The broken connection: a stream, or a socket's holder; without one the
    // report is about whatever connection the context has.
    explicit CConnectionIsBrokenTransaction(CGoXmlRpcClientContext* context, CGoRefCounter* broken = nullptr)
        : CGoContextTransaction("CConnectionIsBrokenTransaction", context), m_broken(broken)
    {}

    int Execute() override;

private:
    CGoRefPtr<CGoRefCounter> m_broken;
};
