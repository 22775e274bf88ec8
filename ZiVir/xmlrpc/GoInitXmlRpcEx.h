// The transport's process-wide start and stop, and the way to its one
// manager. GoInitXmlRpcEx starts the stream generation: the traffic-method
// registry, the socket library, the transaction pool, the reactor thread and
// the manager, in this order; starts and stops are counted in pairs, and
// only the first start and the last stop do the work. A start that fails
// undoes every step it took and is not counted, so it needs no stop.
//
//     if (GoInitXmlRpcEx(0, "1.0", version, false) == S_OK) {
//         CGoXmlRpcManager* manager = nullptr;
//         GoGetXmlRpcManager(&manager);  // a reference for the caller
//         ...
//         manager->Release();
//         GoShutdownXmlRpc();
//     }
//
// While the transport runs, the wide-text writer asks the current context
// (the one whose request the thread serves) whether its peer reads UTF-16.
#pragma once

#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"
#include "platform/WinTypes.h"

// 0 on the first start, 1 when already started, else the failing step's
// code (nothing of the start is left running).
HRESULT GoInitXmlRpcEx(DWORD options, const char* protocolVersion, const char* productVersion, bool chooseEncryption);
// The blocking generation's start: the same steps without reactor, a plain
// manager that polls its sockets and, unless the port is -1, listens on the
// port. 0 on the first start and when already started, else the failing
// step's code (nothing of the start is left running or published).
HRESULT GoInitXmlRpc(LONG port, DWORD options, const char* protocolVersion, const char* productVersion,
                     bool chooseEncryption);
// Counts a stop; the last one writes what the contexts have queued, closes
// them, waits (at most 5000 ms) for the manager to go ("XmlRpc stopped." or
// "Timeout."), then stops the reactor, the pool and the socket library and
// empties the registry. The manager's Shutdown result, 0 when not the last
// stop; a stop without a start does nothing.
HRESULT GoShutdownXmlRpc();

// The pool's start as the transport calls it; tests put a failing one in
// place. Null puts GoStartTransactionSubsystem back; returns the one it
// replaces.
using GoXmlRpcPoolStart = HRESULT (*)(int minThreads, int maxThreads, int observerIntervalMs);
GoXmlRpcPoolStart GoSetXmlRpcPoolStart(GoXmlRpcPoolStart start);
