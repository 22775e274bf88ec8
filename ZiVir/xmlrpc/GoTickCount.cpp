/*
 * Milliseconds since the steady clock's epoch, cut to 32 bits so the count wraps like a tick
 * count.
 */
#include "ZiVir/xmlrpc/GoTickCount.h"

#include <chrono>

DWORD GoGetTickCount()
{
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}
