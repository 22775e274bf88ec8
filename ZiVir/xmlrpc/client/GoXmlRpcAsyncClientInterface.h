// A stub bound after construction, by Init, so that the caller learns why
// binding failed: no transport, or no context with the cookie.
#pragma once

#include "ZiVir/xmlrpc/client/GoXmlRpcClientInterface.h"

class CGoXmlRpcAsyncClientInterface : public CGoXmlRpcClientInterfaceBase {
public:
    // Binds the context of the cookie (0: the default context). False with
    // *hr the manager lookup's code (logged) or XMLRPC_E_NO_CLIENT_CONTEXT.
    bool Init(DWORD cookie, HRESULT* hr);
};
