// The continuation of a document read on a context's stream; it owns the
// document being read. A failed read (an empty one too: the peer closed)
// marks the connection broken (GoReportBrokenStream) and ends the read
// loop. A good read first posts the loop's next read, then dispatches the
// document: a request to the context's ProcessXmlRpcRequest, an answer to
// its ProcessXmlRpcResponse; anything else is logged and dropped. Then the
// caller's callback hears the result.
#pragma once

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

class CGoStream;
class CGoXmlRpcClientContext;

class CGoCB_ClientReadXmlDocument : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_ClientReadXmlDocument(CGoCallBackBase* parent, CGoStream* stream, CGoReactorBase* reactor,
                                CGoXmlRpcClientContext* context);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
    CGoXmlDocument& GetDocument() { return m_xmlDoc; }

private:
    // The processing result of the document read.
    HRESULT Dispatch(CGoXmlRpcClientContext* context);

    CGoXmlDocument m_xmlDoc;
};
