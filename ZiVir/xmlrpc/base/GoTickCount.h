// The transport's millisecond clock: a monotonic count that wraps after
// 2^32 ms as the Windows tick count does, so elapsed times are taken as the
// unsigned difference of two readings. Every tick the transport takes comes
// from here; tests put their own clock in its place to move time on.
#pragma once

#include "platform/WinTypes.h"

DWORD GoGetTickCount();

// A clock in place of the steady clock; null puts the steady clock back.
// Returns the clock it replaces (null for the steady clock).
using GoTickCountSource = DWORD (*)();
GoTickCountSource GoSetTickCountSource(GoTickCountSource source);
