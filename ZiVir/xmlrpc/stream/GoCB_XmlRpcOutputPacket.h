// The continuation of an output packet's write: once the write is over,
// whatever its outcome, the context may send its next queued packet; then
// the packet's owner, when it has one, hears the result. It holds the packet
// (and with it the owner) until then.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"

class CGoCB_XmlRpcOutputPacket : public CGoCallBackBase, public CGo_RefContext {
public:
    // The packet's context.
    explicit CGoCB_XmlRpcOutputPacket(CGoXmlRpcOutputPacket* packet);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

private:
    CGoRefPtr<CGoXmlRpcOutputPacket> m_packet;
};
