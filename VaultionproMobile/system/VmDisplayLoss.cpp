#include "VaultionproMobile/system/VmDisplayLoss.h"

#include <QGuiApplication>

#include <unistd.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdio>
#include <utility>

namespace {

std::atomic<bool> g_lost{false};

// Whether the application's X11 connection has failed; false on any other
// platform.
bool IsConnectionBroken()
{
    auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    auto* x11 = application ? application->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection != nullptr && xcb_connection_has_error(connection) != 0;
}

// Destroyed by exit() on its thread before any static object, or never.
class CDisplayWatch {
public:
    CDisplayWatch() = default;
    CDisplayWatch(const CDisplayWatch&) = delete;
    CDisplayWatch& operator=(const CDisplayWatch&) = delete;

    ~CDisplayWatch()
    {
        // An exit() with the display still there is an ordinary one.
        if (!close || !IsConnectionBroken() || g_lost.exchange(true)) return;
        close();
        std::fflush(nullptr);
        ::_exit(1);
    }

    std::function<void()> close;
};

// One thread's own: nothing else reads or writes it.
thread_local CDisplayWatch t_watch;

}  // namespace

void VmWatchDisplayLoss(std::function<void()> close) { t_watch.close = std::move(close); }

void VmUnwatchDisplayLoss() { t_watch.close = nullptr; }

bool VmIsDisplayLost() { return g_lost; }
