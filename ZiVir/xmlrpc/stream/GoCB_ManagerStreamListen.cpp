#include "ZiVir/xmlrpc/stream/GoCB_ManagerStreamListen.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"
#include "ZiVir/xmlrpc/stream/GoPipeStream.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/StreamSetupTransaction.h"

CGoCB_ManagerStreamListen::CGoCB_ManagerStreamListen(CGoCallBackBase* parent, CGoStreamBase* stream,
                                                     CGoReactorBase* reactor, CGoXmlRpcManager* manager)
    : CGoCB_StreamOperation(parent, stream, reactor), m_manager(manager)
{
    SetName("CGoCB_ManagerStreamListen");
}

HRESULT CGoCB_ManagerStreamListen::CallBack(HRESULT hr, BOOL synchronous)
{
    if ((m_manager->GetState() & XMLRPC_LISTENER_SUSPENDED) != 0) {
        return CGoCB_StreamOperation::CallBack(E_FAIL, synchronous);
    }
    if (FAILED(hr) && !synchronous) {
        // The wait for a client failed while the instance stays open: the
        // system had no descriptor or buffer for the client. A new instance
        // would need a descriptor itself, so this one waits again on its own
        // socket after a pause, and the listening socket and its file stay.
        auto* pipe = dynamic_cast<CGoPipeStream*>(GetStream());
        if (pipe != nullptr && !pipe->IsBroken()) {
            GoLogWarningText("CGoCB_ManagerStreamListen::CallBack : accepting a client failed ( hr = ", hr,
                             " ), accepting again after a pause");
            pipe->WaitForClientLater(new CGoCB_ManagerStreamListen(GetParent(), pipe, GetReactor(), m_manager));
            return CGoCB_StreamOperation::CallBack(S_OK, synchronous);
        }
    }
    CGoStream* accepted = nullptr;
    static_cast<CGoStream*>(GetStream())->Accept(&accepted, !synchronous);
    if (accepted != nullptr) {
        auto* setup = new CStreamSetupTransaction(accepted);
        accepted->Release();
        setup->StartGreetingClock();
        m_manager->SetupClientConnection(setup->GetDocument(), setup->GetStream(), setup);
    }
    return CGoCB_StreamOperation::CallBack(S_OK, synchronous);
}
