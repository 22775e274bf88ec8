// What a client context's optional event handler hears about the context's
// connection, and the questions it may answer in the transport's place. It is
// given to the context when the context is made (through the manager's
// OpenClientContext); nothing of the library itself installs one.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

class CGoXmlRpcClientContext;

class CGoXmlRpcContextEventHandler : public CGoRefCounter {
public:
    // The context has been opened.
    virtual void OnContextOpened(CGoXmlRpcClientContext* context) = 0;
    // Whether the transport may try to get a broken connection back; false
    // leaves the context to the handler.
    virtual bool CanReconnect(CGoXmlRpcClientContext* context) = 0;
    // The peer answered the greeting with another cookie than the one this
    // context knows: 0 accepts it.
    virtual HRESULT OnPeerCookieChanged(CGoXmlRpcClientContext* context) = 0;
    // Opening the context failed with hr.
    virtual void OnOpenFailed(CGoXmlRpcClientContext* context, HRESULT hr) = 0;
    // The manager's open failed with hr: 0 keeps the context open instead of
    // closing it.
    virtual HRESULT OnManagerOpenFailed(CGoXmlRpcClientContext* context, HRESULT hr) = 0;
};
