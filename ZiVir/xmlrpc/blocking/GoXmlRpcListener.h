// The listener of the blocking generation's server: each accepted socket
// goes to the manager's connection set-up on a pool worker, unless the
// manager's listener is suspended, which refuses the connection.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/blocking/GoListener.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"

class CGoXmlRpcListener : public CGoListener {
public:
    // Holds the manager with a reference.
    CGoXmlRpcListener(CGoXmlRpcManagerBase* manager, int port) : CGoListener(port), m_manager(manager) {}
    // The thread runs OnAccept: it must end before this object's part goes.
    ~CGoXmlRpcListener() override
    {
        WaitDone(INFINITE);
        WaitForEnd(INFINITE);
    }

    HRESULT OnAccept(std::unique_ptr<CGoSocket>& socket) override;

private:
    CGoRefPtr<CGoXmlRpcManagerBase> m_manager;
};
