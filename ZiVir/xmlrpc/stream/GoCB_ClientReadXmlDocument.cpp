/*
 * Continuation of a client document read. After a good read it posts a response transaction, then
 * passes the document body to the client context as either a request or a response. A failed read
 * is reported as a broken stream. Either way, the result goes on to the base callback.
 */
#include "ZiVir/xmlrpc/stream/GoCB_ClientReadXmlDocument.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/stream/GoReportBrokenStream.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/GoStreamResponseTransaction.h"

CGoCB_ClientReadXmlDocument::CGoCB_ClientReadXmlDocument(CGoCallBackBase* parent, CGoStream* stream,
                                                         CGoReactorBase* reactor, CGoXmlRpcClientContext* context)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context)
{
    SetName("CGoCB_ClientReadXmlDocument");
}

HRESULT CGoCB_ClientReadXmlDocument::CallBack(HRESULT hr, BOOL synchronous)
{
    // Made with a CGoStream and a client context only.
    auto* stream = static_cast<CGoStream*>(GetStream());
    auto* context = static_cast<CGoXmlRpcClientContext*>(GetContext());
    // A missing stream is only warned about, and hr passes through unchanged.
    if (stream == nullptr) {
        GoLogWarningText("CGoCB_ClientReadXmlDocument::CallBack() : m_pStream = NULL");
    } else if (hr != S_OK) {
        GoReportBrokenStream(context, stream, hr, " ERROR READING FROM STREAM ");
    } else {
        // The response transaction is posted before the document is dispatched.
        CGoContextTransaction::Post(new CGoStreamResponseTransaction(context, stream, GetReactor()));
        hr = Dispatch(context);
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}

HRESULT CGoCB_ClientReadXmlDocument::Dispatch(CGoXmlRpcClientContext* context)
{
    CGoXmlTag* body = m_xmlDoc.GetBody();
    if (body == nullptr) {
        GoLogErrorText("CGoCB_ClientReadXmlDocument::CallBack(): m_xmlDoc.GetBody( &pBody ), pBody=NULL");
        // A document with no body still yields S_OK, so the base callback sees success.
        return S_OK;
    }
    // A request is looked for before a response, so a body holding both is handled as a request.
    if (CGoXmlTag* request = body->FindChild("XmlRpcRequest")) return context->ProcessXmlRpcRequest(&m_xmlDoc, request);
    if (CGoXmlTag* answer = body->FindChild("XmlRpcResponse")) return context->ProcessXmlRpcResponse(&m_xmlDoc, answer);
    // A body with neither tag is logged and still yields S_OK.
    GoLogErrorText("ClientContext::ReadFromStream: XmlRpcResponse is not here.......");
    return S_OK;
}
