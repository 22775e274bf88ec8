// Runs one piece of long work (the key derivation of a login) on a thread of
// its own while the user-interface thread waits in an event loop under the
// wait cursor: windows keep painting, and the given window takes no input
// meanwhile, so nothing else reaches the encryption manager until the work
// is done. Once the display is gone (VmDisplayLoss.h) no event loop may run,
// and work runs on the calling thread.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class QWidget;

// The work's result. `window` (may be null) is disabled while it runs.
HRESULT VmRunBusyWork(QWidget* window, const std::function<HRESULT()>& work);

// Waits until no work runs on a thread of its own: for the close after a
// lost display, which comes from inside the event loop of a work that may
// still be running.
void VmWaitForBusyWork();
