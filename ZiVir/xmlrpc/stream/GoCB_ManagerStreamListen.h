// The callback of a listening stream: a client came. Unless the manager's
// listener is suspended it takes the connection from the stream (which has
// the manager listen again for the next client) and starts the server
// greeting on it.
#pragma once

#include "ZiVir/xmlrpc/stream/GoCB_StreamOperation.h"
#include "platform/WinTypes.h"

class CGoXmlRpcManager;

class CGoCB_ManagerStreamListen : public CGoCB_StreamOperation {
public:
    // The manager is not held: the stream holds its owner.
    CGoCB_ManagerStreamListen(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                              CGoXmlRpcManager* manager);
    // 0, or E_FAIL when the listener is suspended; hr is not looked at (the
    // stream's Accept reports a failed wait).
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoXmlRpcManager* m_manager;
};
