// The socket library's process-wide start-up, counted in pairs. Sockets need
// no start-up here: the first start only writes its log line and the last
// stop its own; the count keeps the pairs. A test may put a failing start-up
// in place to see a start of the transport undone.
#pragma once

#include "platform/WinTypes.h"

// The first start runs the start-up: a failure is logged ("Can't initialize
// WinSocket engine."), returned and not counted. Every success counts. 0.
HRESULT GoInitWinSock();
// Counts a stop; the one that balances the first start logs "WinSock
// stopped...". A stop without a start does nothing. 0.
HRESULT GoShutdownWinSock();
// How many starts are not stopped yet.
LONG GoGetWinSockCount();

// The start-up itself (0 or a socket error); null puts the default back,
// which always succeeds. Returns the one it replaces.
using GoWinSockStartup = HRESULT (*)();
GoWinSockStartup GoSetWinSockStartup(GoWinSockStartup startup);
