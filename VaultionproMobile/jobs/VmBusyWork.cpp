/*
 * Runs work on a thread of its own while the calling thread spins a local event loop, after
 * greying the window and showing the wait cursor. A shared count, guarded by a mutex, tracks the
 * threads still working. VmWaitForBusyWork blocks on it until it falls to zero.
 */
#include "VaultionproMobile/jobs/VmBusyWork.h"

#include "VaultionproMobile/system/VmDisplayLoss.h"
#include "ZiVir/rtl/crash/GoCrashReport.h"
#include "ZiVir/rtl/except/GoException.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <condition_variable>
#include <thread>

namespace {

// Guards g_workers and pairs with g_workerEnded for waiting.
CGoStdMutex g_workersLock;
std::condition_variable g_workerEnded;
int g_workers GUARDED_BY(g_workersLock) = 0;

}  // namespace

HRESULT VmRunBusyWork(QWidget* window, const std::function<HRESULT()>& work)
{
    // Without a display no event loop can run, so the work runs here unchanged.
    if (VmIsDisplayLost()) return work();
    // A QPointer goes null if the window is destroyed during the loop, so it is not re-enabled
    // then.
    QPointer<QWidget> disabled;
    // Only a window that was enabled is disabled here, so one already disabled stays disabled
    // afterwards.
    if (window && window->isEnabled()) {
        disabled = window;
        window->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QEventLoop loop;
    HRESULT result = E_FAIL;
    {
        CGoScopedLock lock(g_workersLock);
        // Counted before the thread starts, so a waiter cannot see zero while this work is
        // pending.
        ++g_workers;
    }
    std::thread worker([&] {
        // Faults in the work's guarded regions are reported like the user
        // interface thread's.
        GoInstallSeTranslator();
        GoInstallCrashReport();
        result = work();
        {
            CGoScopedLock lock(g_workersLock);
            --g_workers;
        }
        g_workerEnded.notify_all();
        // A queued quit is delivered on the loop's thread; posted before exec starts, it is
        // handled once exec runs.
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    // Joining makes the worker's write to result visible before it is returned.
    worker.join();

    QApplication::restoreOverrideCursor();
    if (disabled) disabled->setEnabled(true);
    return result;
}

void VmWaitForBusyWork()
{
    CGoScopedLock lock(g_workersLock);
    // The predicate guards against spurious wakeups and against a count that is already zero.
    g_workerEnded.wait(lock.Native(), []() REQUIRES(g_workersLock) { return g_workers == 0; });
}
