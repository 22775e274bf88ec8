// The one request the transport itself sends to a peer: the general API's
// one-way "CloseClientContext", which tells the peer that this end closes
// the connection (state 0) or drops the peer (state 1). The manager sends it
// when it closes or disconnects a context; the general API's stub sends the
// same request for its callers.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

class CGoCallBackBase;
class CGoXmlRpcClientContext;

// {49BF9A17-66C6-4057-A591-0C3FDC295CEE}, the interface every server offers.
inline constexpr GUID IID_CGeneralAPI = {
    0x49BF9A17u, 0x66C6u, 0x4057u, {0xA5u, 0x91u, 0x0Cu, 0x3Fu, 0xDCu, 0x29u, 0x5Cu, 0xEEu}};

// Queues the request on the context without waiting; the parent, when
// given, hears when it was written. The send's result.
HRESULT GoSendCloseClientContext(CGoXmlRpcClientContext* context, int state, CGoCallBackBase* parent);
