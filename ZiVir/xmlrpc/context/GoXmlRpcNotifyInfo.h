// The notification a client context gives its sinks and its manager's event
// handler when its connection changes state: which context, the state and a
// detail code. States and codes: (1, 0) the peer answered the connection
// request with another cookie; (2, 1) a server context became active; (2, 2)
// and (2, 4) a server or client connection broke; (2, 3) and (2, 5) a server
// or client context closed. It never travels, so its XML form is empty.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoNotifyHeader.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcContextBase.h"

constexpr LONG kGoXmlRpcNotifyType = 16;

struct XMLRPCNOTIFYINFO : NOTIFYHEADER {
    // Type 16, no context.
    XMLRPCNOTIFYINFO();
    // Holds the context with one reference.
    XMLRPCNOTIFYINFO(CGoXmlRpcContextBase* context, LONG state, LONG code);
    ~XMLRPCNOTIFYINFO() override;
    XMLRPCNOTIFYINFO(const XMLRPCNOTIFYINFO&) = delete;
    XMLRPCNOTIFYINFO& operator=(const XMLRPCNOTIFYINFO&) = delete;

    // Nothing is read or written. 0.
    HRESULT ReadXml(CGoXmlTag* element) override;
    HRESULT WriteXml(CGoXmlTag* element) override;

    CGoRefPtr<CGoXmlRpcContextBase> context;
    LONG state = 0;
    LONG code = 0;
};
