// Runs one piece of long work (the key derivation of a login) on a thread of
// its own while the user-interface thread waits in an event loop under the
// wait cursor: windows keep painting, and the given window takes no input
// meanwhile, so nothing else reaches the encryption manager until the work
// is done.
#pragma once

#include "platform/WinTypes.h"

#include <functional>

class QWidget;

// The work's result. `window` (may be null) is disabled while it runs.
HRESULT VmRunBusyWork(QWidget* window, const std::function<HRESULT()>& work);
