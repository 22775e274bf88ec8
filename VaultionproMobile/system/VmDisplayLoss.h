// The display going away under the program (a logout, a crashed desktop, an
// X server restart). Qt then ends the process with exit() as soon as it meets
// the broken X11 connection: no close-time work would run, so decrypted
// copies would stay in clear, and the static destructors would take the
// windows and the Qt application down with a display that is gone. exit()
// destroys the calling thread's own objects first, before any static one, so
// the watch, an object of the user-interface thread's own, hears of it while
// everything else still stands: when the connection itself reports an error
// it runs the program's close on that thread and then ends the process at
// once, with exit code 1 as Qt would, without the static destructors. Qt's
// messages and logging rules play no part. From then on no event loop may
// run (it would meet the broken connection again) and no window may show.
//
// An exit() on another thread (Xlib's error handler runs on whichever thread
// met the error) is not heard: the user-interface thread still runs then,
// and nothing can be closed from there.
#pragma once

#include <functional>

// Installs the watch on the calling thread, which must be the user-interface
// thread. `close` runs once; it must not run an event loop.
void VmWatchDisplayLoss(std::function<void()> close);
// Removes the watch, on the same thread.
void VmUnwatchDisplayLoss();

// True once the display is gone.
bool VmIsDisplayLost();
