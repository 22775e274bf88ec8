#include "ZiVir/xmlrpc/stream/GoCB_ManagerStreamListen.h"

#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/StreamSetupTransaction.h"

CGoCB_ManagerStreamListen::CGoCB_ManagerStreamListen(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                     CGoReactorBase* reactor, CGoXmlRpcManager* manager)
    : CGoCB_StreamOperation(parent, stream, reactor), m_manager(manager)
{
    SetName("CGoCB_ManagerStreamListen");
}

HRESULT CGoCB_ManagerStreamListen::CallBack(HRESULT, BOOL synchronous)
{
    if ((m_manager->GetState() & XMLRPC_LISTENER_SUSPENDED) != 0) {
        return CGoCB_StreamOperation::CallBack(E_FAIL, synchronous);
    }
    CGoStream* accepted = nullptr;
    static_cast<CGoStream*>(GetStream())->Accept(&accepted, !synchronous);
    if (accepted != nullptr) {
        auto* setup = new CStreamSetupTransaction(accepted);
        accepted->Release();
        m_manager->SetupClientConnection(setup->GetDocument(), setup->GetStream(), setup);
    }
    return CGoCB_StreamOperation::CallBack(S_OK, synchronous);
}
