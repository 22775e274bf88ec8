// Runs the server half of the greeting for one accepted socket on a pool
// worker (the manager's SetupClientConnection), so the listener goes back to
// accepting at once.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"

#include <memory>

class CSocketSetupTransaction : public CGoTransaction {
public:
    // Holds the manager and owns the socket; a run the pool drops closes it.
    CSocketSetupTransaction(CGoXmlRpcManagerBase* manager, std::unique_ptr<CGoSocket> socket)
        : CGoTransaction("CSocketSetupTransaction"), m_manager(manager), m_socket(std::move(socket))
    {}

    int GetPriority() override { return kGoTransactionPriorityHigh; }
    int Execute() override
    {
        m_manager->SetupClientConnection(std::move(m_socket));
        Release();
        return 0;
    }

private:
    CGoRefPtr<CGoXmlRpcManagerBase> m_manager;
    std::unique_ptr<CGoSocket> m_socket;
};
