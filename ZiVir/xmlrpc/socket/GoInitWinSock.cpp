/*
 * Keeps a plain count of starts and a replaceable start-up function. Only the first start runs the
 * function, a failed one is not counted, and only the stop that brings the count back to zero
 * logs.
 */
#include "ZiVir/xmlrpc/socket/GoInitWinSock.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/log/GoLogger.h"

#include <atomic>

namespace {

// Start and stop run on the thread that starts and stops the transport.
LONG g_winSockStarts = 0;
// Atomic so it can be swapped without a lock; null stands for the default, which always succeeds.
std::atomic<GoWinSockStartup> g_startup{nullptr};

}  // namespace

HRESULT GoInitWinSock()
{
    if (g_winSockStarts == 0) {
        const GoWinSockStartup startup = g_startup.load();
        if (const HRESULT hr = startup != nullptr ? startup() : S_OK; hr != S_OK) {
            GoLogErrorText("Can't initialize WinSocket engine.");
            return hr;
        }
        GoLogMessageText(GoLogCategoryGeneral, "WinSock successfully initialized...");
    }
    ++g_winSockStarts;
    return S_OK;
}

HRESULT GoShutdownWinSock()
{
    if (g_winSockStarts == 0) return S_OK;
    if (--g_winSockStarts == 0) GoLogMessageText(GoLogCategoryGeneral, "WinSock stopped...");
    return S_OK;
}

LONG GoGetWinSockCount() { return g_winSockStarts; }

GoWinSockStartup GoSetWinSockStartup(GoWinSockStartup startup) { return g_startup.exchange(startup); }
