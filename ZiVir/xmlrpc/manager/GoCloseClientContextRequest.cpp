/*
 * Builds the one-way general API request "CloseClientContext", with its "state" integer, in the
 * callback's request document, and hands that document to the context to send; the result is the
 * send's result, which comes back without waiting for the request to be written.
 */
#include "ZiVir/xmlrpc/manager/GoCloseClientContextRequest.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/context/AsynchRpcRequestCallBack.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"

HRESULT GoSendCloseClientContext(CGoXmlRpcClientContext* context, int state, CGoCallBackBase* parent)
{
    auto* call = new AsynchRpcRequestCallBack(parent);
    CGoXmlTag* element = nullptr;
    CGoXmlRpcClientContext::CreateRequest(call->GetRequestDocument(), IID_CGeneralAPI, "CloseClientContext", &element);
    GoXmlWriteInt(element, "state", state);
    return context->SendXmlRpcRequest(call->GetRequestDocument(), call->GetResponseDocument(), 0, call);
}
