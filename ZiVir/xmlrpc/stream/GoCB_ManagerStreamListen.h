// The callback of a listening stream: a client came. Unless the manager's
// listener is suspended it takes the connection from the stream (which has
// the manager listen again for the next client) and starts the server
// greeting on it. When a pipe instance could not take the client (no
// descriptor or buffer left), it is logged and the instance waits again
// after a pause.
#pragma once

#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "platform/WinTypes.h"

class CGoXmlRpcManager;

class CGoCB_ManagerStreamListen : public CGoCB_StreamOperation {
public:
    // The manager is not held: the stream holds its owner.
    CGoCB_ManagerStreamListen(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                              CGoXmlRpcManager* manager);
    // 0, or E_FAIL when the listener is suspended. hr is the wait's: a
    // failed wait of an open pipe instance is retried after a pause; other
    // failed waits are the stream's Accept to report.
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoXmlRpcManager* m_manager;
};
