// The callback of an asynchronous XML-RPC call. The caller builds the request
// in its request document, sends it through a stub with this callback, and
// learns the outcome when the callback's parent runs; the response document
// then holds the answer. The callback is released before its parent runs, so
// a parent that reads the response holds its own reference on the callback.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequest.h"

class AsynchRpcRequestCallBack : public CGoCallBackBase {
public:
    explicit AsynchRpcRequestCallBack(CGoCallBackBase* parent = nullptr);
    ~AsynchRpcRequestCallBack() override;

    // Holds the call's record with a reference (the request table hands it
    // over during the send).
    void SetAsynchRequest(AsynchRpcRequest* request) { m_request = request; }
    AsynchRpcRequest* GetAsynchRequest() const { return m_request.Get(); }
    CGoXmlDocument* GetRequestDocument() { return &m_requestDocument; }
    CGoXmlDocument* GetResponseDocument() { return &m_responseDocument; }

private:
    CGoRefPtr<AsynchRpcRequest> m_request;
    CGoXmlDocument m_requestDocument;
    CGoXmlDocument m_responseDocument;
};
