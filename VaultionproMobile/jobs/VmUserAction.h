// One action as the user sees it: a command, the opening of a file, the
// close as a whole (its offer, answered for all or file by file, its deletion
// and its reports), however many file jobs run inside it. Its jobs show
// their progress in its window, and what their work learns of the devices
// it met (VmDevicesMet.h) lasts as long as the action does: a job that comes
// after a stick was pulled still knows the device the stick was, and names
// what it can no longer reach there for that, until the stick put back is
// met there.
#pragma once

#include "VaultionproMobile/files/VmDevicesMet.h"

class QWidget;

class CVmUserAction {
public:
    // `window` (may be null) owns the progress displays of its jobs.
    explicit CVmUserAction(QWidget* window) : m_window(window) {}
    CVmUserAction(const CVmUserAction&) = delete;
    CVmUserAction& operator=(const CVmUserAction&) = delete;

    QWidget* GetWindow() const { return m_window; }

private:
    friend class CVmFileJob;

    QWidget* m_window;
    // Read and written by the work of its jobs alone, one job at a time.
    CVmDevicesMet m_devices;
};
