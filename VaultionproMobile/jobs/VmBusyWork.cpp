#include "VaultionproMobile/jobs/VmBusyWork.h"

#include "ZiVir/rtl/crash/GoCrashReport.h"
#include "ZiVir/rtl/except/GoException.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <thread>

HRESULT VmRunBusyWork(QWidget* window, const std::function<HRESULT()>& work)
{
    QPointer<QWidget> disabled;
    if (window && window->isEnabled()) {
        disabled = window;
        window->setEnabled(false);
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);

    QEventLoop loop;
    HRESULT result = E_FAIL;
    std::thread worker([&] {
        // Faults in the work's guarded regions are reported like the user
        // interface thread's.
        GoInstallSeTranslator();
        GoInstallCrashReport();
        result = work();
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    worker.join();

    QApplication::restoreOverrideCursor();
    if (disabled) disabled->setEnabled(true);
    return result;
}
