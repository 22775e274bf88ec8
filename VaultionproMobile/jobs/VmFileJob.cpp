#include "VaultionproMobile/jobs/VmFileJob.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/jobs/VmBusyWork.h"
#include "VaultionproMobile/jobs/VmFileJobDlg.h"
#include "VaultionproMobile/system/VmDisplayLoss.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/OtherWriters.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>
#include <utility>
#include <vector>

namespace {

bool g_running = false;
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_whenIdle;

// The job whose work runs on this thread.
thread_local CVmFileJob* t_workingJob = nullptr;

CGoStdMutex g_workerHookLock;
std::function<void(const std::string&)> g_workerHook GUARDED_BY(g_workerHookLock);

}  // namespace

CVmFileJob::CVmFileJob(CVmUserAction& action) : m_action(action) {}

CVmFileJob::~CVmFileJob() = default;

bool CVmFileJob::IsRunning() { return g_running; }

CVmFileJobEvents& CVmFileJob::Events()
{
    static CVmFileJobEvents events;
    return events;
}

void CVmFileJob::CallWhenIdle(QObject* context, std::function<void()> action)
{
    if (!g_running) {
        action();
        return;
    }
    g_whenIdle.emplace_back(context, std::move(action));
}

void CVmFileJob::SetWorkerHookForTest(std::function<void(const std::string& path)> hook)
{
    CGoScopedLock lock(g_workerHookLock);
    g_workerHook = std::move(hook);
}

HRESULT CVmFileJob::Run(const Work& work)
{
    // The close after a lost display comes from inside the event loop of
    // the job that was running, whose work has ended by then: that job
    // never goes on, and this one runs without a display.
    const bool displayLost = VmIsDisplayLost();
    if (g_running && !displayLost) return HRESULT_FROM_WIN32(ERROR_BUSY);
    g_running = true;
    m_filesBegun = 0;
    m_failures.clear();
    emit Events().Started();
    std::unique_ptr<CVmFileJobDlg> display;
    if (m_action.GetWindow() && !displayLost) {
        display = std::make_unique<CVmFileJobDlg>(m_action.GetWindow());
        connect(this, &CVmFileJob::FileBegun, display.get(), &CVmFileJobDlg::ShowFile);
        connect(this, &CVmFileJob::TitleChanged, display.get(), &QWidget::setWindowTitle);
        display->show();
    }
    const HRESULT result = VmRunBusyWork(nullptr, [&] {
        t_workingJob = this;
        // Where no lease tells whether another program writes a file, the
        // job reads what the processes hold open once, not for every file.
        vmplat::WriterTableScope writers;
        const HRESULT hr = work(*this);
        t_workingJob = nullptr;
        return hr;
    });
    if (display) display->Finish();
    g_running = false;
    emit Events().Ended();

    auto waiting = std::move(g_whenIdle);
    g_whenIdle.clear();
    for (auto& [context, action] : waiting) {
        if (context) QMetaObject::invokeMethod(context, std::move(action), Qt::QueuedConnection);
    }
    return result;
}

void CVmFileJob::BeginFile(const std::string& path)
{
    const unsigned done = m_filesBegun++;
    const QString name = QString::fromUtf8(VmFileNameOf(path));
    PostToUi([this, done, name] { emit FileBegun(done, name); });
    std::function<void(const std::string&)> hook;
    {
        CGoScopedLock lock(g_workerHookLock);
        hook = g_workerHook;
    }
    if (hook) hook(path);
}

void CVmFileJob::NoteFailure(VmFileFailure failure)
{
    // Read only after the worker has ended, so no lock is needed.
    if (t_workingJob) t_workingJob->m_failures.push_back(std::move(failure));
}

std::optional<VmFileSystemMet> CVmFileJob::NoteDevice(const std::string& folder)
{
    VmFolderEntry entry;
    if (!t_workingJob || !VmStatEntry(folder, entry)) return std::nullopt;
    return t_workingJob->m_action.m_devices.Note(folder, entry.device);
}

bool CVmFileJob::IsDeviceGone(const std::string& path)
{
    return t_workingJob != nullptr && t_workingJob->m_action.m_devices.IsGone(path);
}

void CVmFileJob::SetTitle(const QString& title)
{
    PostToUi([this, title] { emit TitleChanged(title); });
}

void CVmFileJob::PostToUi(std::function<void()> action)
{
    QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}
