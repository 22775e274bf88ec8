// The client stub of the general API, the interface every server of the
// transport offers: telling the server that the connection closes, creating
// and deleting remote objects by class id and calling their methods, asking
// for an interface, getting fresh GUIDs and setting the connection's
// language. A stub is made on the stack for one call.
#pragma once

#include "ZiVir/xmlrpc/client/GoXmlRpcClientInterface.h"
#include "ZiVir/xmlrpc/manager/GoCloseClientContextRequest.h"

class CGoCallBackBase;

class CGeneralAPI : public CGoXmlRpcClientInterface {
public:
    explicit CGeneralAPI(DWORD cookie) : CGoXmlRpcClientInterface(cookie) {}
    CGeneralAPI(CGoXmlRpcManager* manager, DWORD cookie) : CGoXmlRpcClientInterface(manager, cookie) {}

    void GetInterfaceId(GUID* iid) override { *iid = IID_CGeneralAPI; }

    // One-way "CloseClientContext" with the state; the send's result (0
    // when no request could be made). The second form sends it with a new
    // callback under the parent, which hears when it was written.
    HRESULT CloseClientContext(int state);
    HRESULT CloseClientContext(int state, CGoCallBackBase* parent);
    // A new remote object of the class; *object 0 unless the call worked.
    HRESULT CreateInstance(const GUID& classId, DWORD* object);
    // Deletes the remote object. 0 whatever the send gives.
    HRESULT DeleteObject(DWORD object);
    // The request for the object's method, whose parameters go under
    // *element (null when no request could be made); 0, or
    // XMLRPC_E_NO_CLIENT_CONTEXT when unbound.
    HRESULT BeginCallObjectMethod(CGoXmlDocument* request, DWORD object, const char* method, CGoXmlTag** element);
    // Sends the prepared call; *element the answer's "XmlRpcResponse".
    HRESULT EndCallObjectMethod(CGoXmlDocument* request, CGoXmlDocument* response, CGoXmlTag** element, int timeout);
    // Whether the server implements the interface; false unless answered.
    HRESULT CheckServerInterface(const GUID& classId, bool* result);
    // Fresh GUIDs into guids, at most count of them (the answer's order).
    HRESULT GoCreateGuid(GUID* guids, int count);
    // The connection's language on the server. 0 whatever the send gives.
    HRESULT SetCurrentLanguage(DWORD languageId);

private:
    // A call with the default time-out whose answer's "XmlRpcResponse" goes
    // to *answer when it worked; write puts the parameters. A document
    // without Body gives no request element: 0 without sending, unless told
    // to send all the same.
    template <class Write>
    HRESULT Call(const char* method, Write write, CGoXmlDocument& response, CGoXmlTag** answer,
                 bool sendWithoutElement);
};
