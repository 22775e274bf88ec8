// A client's handle on one remote object: the server creates the object on
// request ("CreateInstance" of the general API) and addresses it by a
// handle; the proxy routes method calls to it ("CallObjectMethod") and
// deletes it when released or destroyed. It keeps only the connection's
// cookie, so each call binds whatever context the cookie names then. A
// concrete proxy names the remote class.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

class CGoXmlDocument;
class CGoXmlTag;

class CGoXmlRpcClientProxyObject {
public:
    CGoXmlRpcClientProxyObject() = default;
    // Deletes the remote object (ReleaseObject).
    virtual ~CGoXmlRpcClientProxyObject();
    CGoXmlRpcClientProxyObject(const CGoXmlRpcClientProxyObject&) = delete;
    CGoXmlRpcClientProxyObject& operator=(const CGoXmlRpcClientProxyObject&) = delete;

    // The remote class, sent with "CreateInstance".
    virtual void GetClassId(GUID* classId) = 0;

    // Keeps the cookie; a proxy with a handle keeps it, a given handle is
    // adopted without a request, else the server creates the object. The
    // creation's result (the handle stays 0 when it fails).
    HRESULT Init(DWORD object, DWORD cookie);
    // Deletes the remote object, whatever the server answers, and forgets
    // the handle. 0.
    HRESULT ReleaseObject();
    // The call's request for the method; its parameters go under *element.
    HRESULT BeginCall(CGoXmlDocument* request, const char* method, CGoXmlTag** element);
    // Sends the call; *element the answer's "XmlRpcResponse".
    HRESULT EndCall(CGoXmlDocument* request, CGoXmlDocument* response, CGoXmlTag** element, int timeout);

    DWORD GetCookie() const { return m_cookie; }
    DWORD GetObjectHandle() const { return m_object; }

private:
    DWORD m_cookie = 0;
    DWORD m_object = 0;
};
