/*
 * Ends a client write: any result other than S_OK reports the stream broken against the context,
 * and then the result goes on to the parent unchanged.
 */
#include "ZiVir/xmlrpc/stream/GoCB_ClientWriteXmlDocument.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/stream/GoReportBrokenStream.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"

CGoCB_ClientWriteXmlDocument::CGoCB_ClientWriteXmlDocument(CGoCallBackBase* parent, CGoStream* stream,
                                                           CGoReactorBase* reactor, CGoXmlRpcClientContext* context)
    : CGoCB_StreamOperation(parent, stream, reactor), CGo_RefContext(context)
{
    SetName("CGoCB_ClientWriteXmlDocument");
}

HRESULT CGoCB_ClientWriteXmlDocument::CallBack(HRESULT hr, BOOL synchronous)
{
    // Made with a CGoStream and a client context only.
    auto* stream = static_cast<CGoStream*>(GetStream());
    // A null stream is only logged; the result still reaches the parent unchanged.
    if (stream == nullptr) {
        GoLogWarningText("CGoCB_ClientWriteXmlDocument::CallBack() : m_pStream = NULL");
    } else if (hr != S_OK) {
        // Any hr other than S_OK, other success codes included, counts as a broken stream.
        GoReportBrokenStream(static_cast<CGoXmlRpcClientContext*>(GetContext()), stream, hr,
                             " ERROR WRITING TO STREAM. ");
    }
    return CGoCB_StreamOperation::CallBack(hr, synchronous);
}
