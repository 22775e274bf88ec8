/*
 * Reads the Caps, Num and Scroll Lock indicators from the X server through XKB, using Qt's X11
 * native interface. The known flag stays false, with every lock off, when there is no GUI
 * application or no X11 display.
 */
#include "VaultionproMobile/desktop/VmLockKeys.h"

#include <QGuiApplication>

#include <X11/XKBlib.h>

namespace {

// An indicator by its XKB name; false when the keyboard has none of it.
bool IndicatorOn(Display* display, const char* name)
{
    // With only_if_exists True the atom is not created; None means the server has no such
    // indicator name.
    const Atom atom = XInternAtom(display, name, True);
    if (atom == None) return false;
    Bool on = False;
    if (!XkbGetNamedIndicator(display, atom, nullptr, &on, nullptr, nullptr)) return false;
    return on == True;
}

}  // namespace

VmLockKeyState VmReadLockKeys()
{
    VmLockKeyState state;
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr) return state;
    auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (display == nullptr) return state;
    // Set before reading, so a missing indicator still counts as known and off.
    state.known = true;
    state.caps = IndicatorOn(display, "Caps Lock");
    state.num = IndicatorOn(display, "Num Lock");
    state.scroll = IndicatorOn(display, "Scroll Lock");
    return state;
}
