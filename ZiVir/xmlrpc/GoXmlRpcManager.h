// The process-wide owner of the client contexts. Contexts hold a reference
// on their manager, and the manager tells its optional event handler about
// every state change of a context.
#pragma once

#include "ZiVir/rtl/GoKernelObject.h"
#include "ZiVir/rtl/GoRefCounter.h"
#include "ZiVir/rtl/GoRefPtr.h"
#include "ZiVir/xmlrpc/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/GoXmlRpcEventHandler.h"
#include "platform/WinTypes.h"

class CGoReactorBase;
class CGoXmlRpcContextBase;

class CGoXmlRpcManager : public CGoRefCounter {
public:
    CGoXmlRpcManager() = default;
    ~CGoXmlRpcManager() override = default;

    // Installs the event handler (null removes it); the manager holds it with
    // a reference.
    void SetEventHandler(CGoXmlRpcEventHandler* handler);
    // Hands the handler a new XMLRPCNOTIFYINFO (type 16, the context with a
    // reference, state and code) and returns its result; 0 without handler.
    HRESULT NotifyEventHandler(CGoXmlRpcContextBase* context, LONG state, LONG code);

    // What the streams a manager creates ask of it, their owner: the reactor
    // on which their I/O completes (none here), and another pipe instance
    // for the record when one has taken a client (E_NOTIMPL here).
    virtual CGoReactorBase* GetReactor() { return nullptr; }
    virtual HRESULT Listen(const CGoConnectionInfo&) { return E_NOTIMPL; }

private:
    CGoCriticalSection m_lock;  // guards the handler pointer
    CGoRefPtr<CGoXmlRpcEventHandler> m_eventHandler;
};
