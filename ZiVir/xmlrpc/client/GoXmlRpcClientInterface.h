// The client stubs' base: a stub stands for one remote interface on one
// client context (one connection), bound by the context's cookie when the
// stub is made. Each call builds a request document, sends it and reads the
// answer:
//
//     CGoXmlDocument request;
//     CGoXmlDocument response;
//     CGoXmlTag* call = nullptr;
//     if (FAILED(stub.CreateRequest(&request, "Method", &call)) || call == nullptr) return E_FAIL;
//     GoXmlWriteInt(call, "value", 1);
//     HRESULT hr = stub.SendXmlRpcRequest(&request, &response, -1);
//     CGoXmlTag* answer = nullptr;
//     if (SUCCEEDED(hr)) hr = stub.GetResponse(&response, &answer);
//
// A stub that found no context (transport not started, unknown cookie)
// answers every call with XMLRPC_E_NO_CLIENT_CONTEXT.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "platform/WinTypes.h"

class AsynchRpcRequestCallBack;
class CGoXmlDocument;
class CGoXmlRpcManager;
class CGoXmlTag;

class CGoXmlRpcClientInterfaceBase {
public:
    CGoXmlRpcClientInterfaceBase() = default;
    virtual ~CGoXmlRpcClientInterfaceBase() = default;
    CGoXmlRpcClientInterfaceBase(const CGoXmlRpcClientInterfaceBase&) = delete;
    CGoXmlRpcClientInterfaceBase& operator=(const CGoXmlRpcClientInterfaceBase&) = delete;

    // The id of the remote interface the stub stands for.
    virtual void GetInterfaceId(GUID* iid) = 0;

    CGoXmlRpcClientContext* GetContext() const { return m_context.Get(); }

protected:
    // Binds the context of the cookie on the manager (0: the manager's
    // default context); nothing when the manager knows none.
    void Bind(CGoXmlRpcManager* manager, DWORD cookie);

private:
    CGoRefPtr<CGoXmlRpcClientContext> m_context;
};

class CGoXmlRpcClientInterface : public CGoXmlRpcClientInterfaceBase {
public:
    // Binds through the running transport's manager; without one it stays
    // unbound and logs that the manager is missing.
    explicit CGoXmlRpcClientInterface(DWORD cookie);
    // Binds through the given manager, without a log line.
    CGoXmlRpcClientInterface(CGoXmlRpcManager* manager, DWORD cookie);

    // A new "XmlRpcRequest" for the method under the document's Body, whose
    // parameters go under *element (null without Body). 0, or
    // XMLRPC_E_NO_CLIENT_CONTEXT when unbound.
    HRESULT CreateRequest(CGoXmlDocument* request, const char* method, CGoXmlTag** element);
    // Sends the request (time-out -1: the default, -2: no limit, 0: one-way)
    // and waits for the answer; the request's status.
    HRESULT SendXmlRpcRequest(CGoXmlDocument* request, CGoXmlDocument* response, int timeout);
    // Sends the callback's request; the callback hears the outcome (once,
    // also when unbound). The send's result.
    HRESULT SendXmlRpcRequest(int timeout, AsynchRpcRequestCallBack* callback);
    // The answer's "XmlRpcResponse"; XMLRPC_E_NO_RESPONSE without one.
    HRESULT GetResponse(CGoXmlDocument* response, CGoXmlTag** element);
};
