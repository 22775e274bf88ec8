/*
 * Each remote call makes a short-lived CGeneralAPI on the stored cookie, so the cookie's context
 * is looked up again every time. A handle of 0 means no remote object is held; Init fills it, and
 * ReleaseObject and the destructor empty it.
 */
#include "ZiVir/xmlrpc/client/GoXmlRpcClientProxyObject.h"

#include "ZiVir/xmlrpc/client/GeneralAPI.h"

CGoXmlRpcClientProxyObject::~CGoXmlRpcClientProxyObject() { ReleaseObject(); }

HRESULT CGoXmlRpcClientProxyObject::Init(DWORD object, DWORD cookie)
{
    m_cookie = cookie;
    // A handle already held wins over a given one, but the cookie is still replaced.
    if (m_object != 0) return S_OK;
    if (object != 0) {
        m_object = object;
        return S_OK;
    }
    GUID classId{};
    GetClassId(&classId);
    return CGeneralAPI(m_cookie).CreateInstance(classId, &m_object);
}

HRESULT CGoXmlRpcClientProxyObject::ReleaseObject()
{
    if (m_object == 0) return S_OK;
    CGeneralAPI(m_cookie).DeleteObject(m_object);
    m_object = 0;
    return S_OK;
}

HRESULT CGoXmlRpcClientProxyObject::BeginCall(CGoXmlDocument* request, const char* method, CGoXmlTag** element)
{
    return CGeneralAPI(m_cookie).BeginCallObjectMethod(request, m_object, method, element);
}

HRESULT CGoXmlRpcClientProxyObject::EndCall(CGoXmlDocument* request, CGoXmlDocument* response, CGoXmlTag** element,
                                            int timeout)
{
    return CGeneralAPI(m_cookie).EndCallObjectMethod(request, response, element, timeout);
}
