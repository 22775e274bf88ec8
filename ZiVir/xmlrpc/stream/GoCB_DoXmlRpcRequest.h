// The completion of one request a peer sent: it holds the context and owns
// the answer document while the request is served. A two-way request's
// answer goes out in an output packet that this callback owns, so it hears
// when the answer has been written; a one-way request's serving result
// reaches it directly.
#pragma once

#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"

class CGoCB_DoXmlRpcRequest : public CGoCallBackBase, public CGo_RefContext {
public:
    CGoCB_DoXmlRpcRequest(CGoCallBackBase* parent, CGoXmlRpcContextBase* context)
        : CGoCallBackBase(parent), CGo_RefContext(context)
    {
        SetName("CGoCB_DoXmlRpcRequest");
    }

    CGoXmlDocument& GetResponse() { return m_response; }

private:
    CGoXmlDocument m_response;
};
