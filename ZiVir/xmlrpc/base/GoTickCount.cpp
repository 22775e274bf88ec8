/*
 * Milliseconds come from the steady clock, or from a test's function when one is installed; the
 * atomic exchange makes a new source count from the next reading.
 */
#include "ZiVir/xmlrpc/base/GoTickCount.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<GoTickCountSource> g_source{nullptr};

}  // namespace

DWORD GoGetTickCount()
{
    if (GoTickCountSource source = g_source.load()) return source();
    const auto sinceStart = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<DWORD>(std::chrono::duration_cast<std::chrono::milliseconds>(sinceStart).count());
}

GoTickCountSource GoSetTickCountSource(GoTickCountSource source) { return g_source.exchange(source); }
