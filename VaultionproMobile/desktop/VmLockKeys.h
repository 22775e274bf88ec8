// The state of the lock keys (Caps Lock, Num Lock, Scroll Lock) for the
// status bar's indicators. Qt does not tell it; on X11 it is the keyboard
// extension's indicator state, read through the display Qt uses. Elsewhere
// (Wayland, the offscreen platform) it cannot be read, and the indicators
// stay greyed.
#pragma once

struct VmLockKeyState {
    // False when the state cannot be read here.
    bool known = false;
    bool caps = false;
    bool num = false;
    bool scroll = false;
};

VmLockKeyState VmReadLockKeys();
