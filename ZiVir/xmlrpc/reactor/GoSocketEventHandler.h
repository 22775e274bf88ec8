// The event handler of a socket connect or accept, which are not overlapped
// operations: the socket event manager watches the socket for the handler's
// event (FD_CONNECT or FD_ACCEPT in its event type) and posts the handler
// once, with the event's error, when it occurs.
#pragma once

#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"

// Event masks of socket handlers.
constexpr LONG kGoFdAccept = 8;
constexpr LONG kGoFdConnect = 16;

class CGoSocketEventHandler : public CGoEventHandler {
public:
    using CGoEventHandler::CGoEventHandler;
};
