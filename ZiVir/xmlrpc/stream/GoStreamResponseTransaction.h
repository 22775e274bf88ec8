// The next step of a context's read loop: posted by each good read before its
// document is dispatched, so the next document is read while this one is
// processed. It starts the next read (CGoStream::StartResponseLoop) unless
// the stream is broken or the context closing, which ends the loop; so does
// a stream that is no longer the context's (ReadLoopDocument).
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoContextTransaction.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

class CGoStreamResponseTransaction : public CGoContextTransaction {
public:
    // Holds the context, the stream and the reactor (may be null).
    CGoStreamResponseTransaction(CGoXmlRpcClientContext* context, CGoStream* stream, CGoReactorBase* reactor)
        : CGoContextTransaction("CGoStreamResponseTransaction", context), m_stream(stream), m_reactor(reactor)
    {}

    int Execute() override;

private:
    CGoRefPtr<CGoStream> m_stream;
    CGoRefPtr<CGoReactorBase> m_reactor;
};
