#include "VaultionproMobile/system/VmDisplayLoss.h"

#include <QCoreApplication>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace {

// Both of Qt's reports of a broken connection start so: the event loop's
// and Xlib's input-output error handler's.
constexpr QLatin1String kBrokenConnection("The X11 connection broke");

QtMessageHandler g_previous = nullptr;
std::function<void()> g_close;
std::atomic<bool> g_lost{false};

bool OnUserInterfaceThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return application != nullptr && QThread::currentThread() == application->thread();
}

void OnMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_previous) g_previous(type, context, text);
    // Met on another thread, the report ends the process with the
    // interface thread still running: nothing can be closed from here.
    if (!text.startsWith(kBrokenConnection) || !OnUserInterfaceThread() || g_lost.exchange(true)) return;
    if (g_close) g_close();
    std::fflush(nullptr);
    ::_exit(1);
}

}  // namespace

void VmWatchDisplayLoss(std::function<void()> close)
{
    g_close = std::move(close);
    const QtMessageHandler previous = qInstallMessageHandler(&OnMessage);
    if (previous != &OnMessage) g_previous = previous;
}

void VmUnwatchDisplayLoss()
{
    if (g_previous) qInstallMessageHandler(g_previous);
    g_previous = nullptr;
    g_close = nullptr;
}

bool VmIsDisplayLost() { return g_lost; }
