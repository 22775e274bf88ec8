/*
 * Finishes a client context's opening: on success it binds the stream, starts its read loop and
 * tells the event handler. On failure it tells the handler only. In both cases it then puts back a
 * read/write time-out that a record time-out replaced.
 */
#include "ZiVir/xmlrpc/stream/GoCB_ContextOpenContext.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

CGoCB_ContextOpenContext::CGoCB_ContextOpenContext(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                   CGoReactorBase* reactor, CGoXmlRpcClientContext* context,
                                                   const CGoConnectionInfo& record)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context), m_record(record)
{
    SetName("CGoCB_ContextOpenContext");
    // A record time-out of 0 leaves the context alone and m_savedTimeout stays 0, so CallBack
    // restores nothing. With a record time-out of 5000 and a context time-out of 30000, the
    // greeting steps read 5000 and CallBack puts 30000 back.
    if (m_record.m_Timeout != 0) {
        m_savedTimeout = context->GetReadWriteTimeout();
        context->SetReadWriteTimeout(m_record.m_Timeout);
    }
}

HRESULT CGoCB_ContextOpenContext::CallBack(HRESULT hr, BOOL synchronous)
{
    auto* context = static_cast<CGoXmlRpcClientContext*>(GetContext());
    auto* stream = static_cast<CGoStream*>(GetStream());
    CGoXmlRpcContextEventHandler* handler = context->GetEventHandler();
    if (hr == S_OK) {
        // The stream is bound to the context before its read loop starts and before the handler
        // hears of the opening.
        context->SetStream(stream);
        stream->StartResponseLoop(context, GetReactor());
        if (handler != nullptr) handler->OnContextOpened(context);
    } else if (handler != nullptr) {
        handler->OnOpenFailed(context, hr);
    }
    // The time-out is restored after the handler calls, so the handler still sees the greeting's
    // time-out.
    if (m_savedTimeout != 0) context->SetReadWriteTimeout(m_savedTimeout);
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
