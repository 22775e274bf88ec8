// The completion of the manager's OpenClientContext: an opened context's
// cookie goes to the caller's variable; a context that did not open is
// closed (its release posted) unless its event handler keeps it.
#pragma once

#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "platform/WinTypes.h"

class CGoXmlRpcClientContext;
class CGoXmlRpcManagerBase;

class CGoCB_ManagerOpenContext : public CGoCallBackBase, public CGo_RefContext {
public:
    // The manager is not held: it outlives its contexts. The cookie
    // variable may be null.
    CGoCB_ManagerOpenContext(CGoCallBackBase* parent, CGoXmlRpcManagerBase* manager, CGoXmlRpcClientContext* context,
                             DWORD* cookie);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoXmlRpcManagerBase* m_manager;
    DWORD* m_cookie;
};
