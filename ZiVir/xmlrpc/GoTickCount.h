// The transport's millisecond clock: a monotonic count that wraps after
// 2^32 ms as the Windows tick count does, so elapsed times are taken as the
// unsigned difference of two readings.
#pragma once

#include "platform/WinTypes.h"

DWORD GoGetTickCount();
