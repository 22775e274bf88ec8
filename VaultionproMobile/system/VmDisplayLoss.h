// The display going away under the program (a logout, a crashed desktop, an
// X server restart). Qt's X11 connection then reports "The X11 connection
// broke" and ends the process with exit(): no close-time work would run, so
// decrypted copies would stay in clear, and the static destructors would
// take the windows and the Qt application down with a display that is gone.
// The watch hears that report first, while everything still stands: it runs
// the program's close, on the user-interface thread, and then ends the
// process at once, with exit code 1 as Qt would, without the static
// destructors. From then on no event loop may run (it would meet the broken
// connection again) and no window may show.
#pragma once

#include <functional>

// Installs the watch, as a Qt message handler in front of the one in force
// (which still gets every message). `close` runs once; it must not run an
// event loop.
void VmWatchDisplayLoss(std::function<void()> close);
// Gives the message handler back.
void VmUnwatchDisplayLoss();

// True once the display is gone.
bool VmIsDisplayLost();
