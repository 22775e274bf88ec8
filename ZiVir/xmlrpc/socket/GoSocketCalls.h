// Small calls on a socket handle that the blocking socket and the stream
// both make.
#pragma once

#include "ZiVir/xmlrpc/socket/GoSocketBase.h"
#include "platform/WinTypes.h"

// The Winsock code of the calling thread's errno after a failed socket call.
DWORD GoLastSocketError();

// Sends small packets at once (TCP_NODELAY); false when the option is refused.
bool GoSetNoDelay(SOCKET socket);
