// One piece of file work that the user interface starts (encrypting,
// decrypting, copying, the close-time scans) run off the user-interface
// thread, as a job object: the work runs on the worker thread while the
// user-interface thread waits in an event loop under the wait cursor, keeps
// painting and shows a window-modal progress display (CVmFileJobDlg) that
// only listens to the job. The work reports each file it takes and hands
// results to the user-interface thread through PostToUi, in order; all of
// them have arrived when Run returns.
//
// Every job runs inside one action of the user's (VmUserAction.h), whose
// window owns its progress display and which keeps the devices its work met
// for the jobs after it: however many jobs an action runs, none forgets a
// device an earlier one met.
//
// Only one job runs at a time. While it runs the user-interface thread calls
// neither the encryption manager nor the document: the commands that would
// are disabled, and a close request waits (CallWhenIdle) until it ends.
//
// The work runs inside a writer-table scope (platform/OtherWriters.h): where
// no lease tells whether another program writes a file the job translates,
// what the processes hold open is read once for the whole job.
#pragma once

#include "VaultionproMobile/files/VmFileSystems.h"
#include "VaultionproMobile/files/VmRowState.h"
#include "VaultionproMobile/jobs/VmUserAction.h"
#include "platform/WinTypes.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Why a command could not finish the journal beside a file; the file is
// left as the command found it.
enum class VmJournalRefusal {
    None,
    NotThisFiles,   // the journal does not match the file
    SectorSize,     // written on a device with another sector size
    OtherUser,      // no key of the user's opens it
    OtherInstance,  // another instance of the program holds it, at work
};

// A file whose work failed, with the result code that said so.
struct VmFileFailure {
    std::string path;
    HRESULT code = 0;
    // What the file's state said after the failure, where it was read.
    std::optional<VmFileCause> cause;
    // A file of the program's own, passed over (VmProgramFiles.h).
    bool programFile = false;
    // The work stopped with its journal beside the file (a device pulled, a
    // write refused half-way): the file is neither as it was nor done, and
    // the next access finishes it.
    bool halfDone = false;
    // A journal beside the file that this command could not finish.
    VmJournalRefusal journalRefusal = VmJournalRefusal::None;
    // Refused for having more than one name (hard links), which the code
    // (ERROR_NOT_SUPPORTED) does not tell from the engine's other refusals.
    bool secondName = false;
    // The path is a copy the command was making, which failed and could not
    // be removed (its device went): it stays there unfinished.
    bool copyLeft = false;
};

// Whoever reads files beside the jobs (the list's state readers) hears here,
// on the user-interface thread, that a job starts and that it has ended.
class CVmFileJobEvents : public QObject {
    Q_OBJECT

signals:
    void Started();
    void Ended();
};

class CVmFileJob : public QObject {
    Q_OBJECT

public:
    using Work = std::function<HRESULT(CVmFileJob& job)>;

    // A job of the action, its progress shown in the action's window.
    explicit CVmFileJob(CVmUserAction& action);
    ~CVmFileJob() override;

    // Runs the work on the worker thread and waits for it; the work's
    // result. Refused (ERROR_BUSY) while another job runs.
    HRESULT Run(const Work& work);

    // From the worker: the file it takes next (shown with the count of files
    // done before it).
    void BeginFile(const std::string& path);
    // From the worker: runs the action on the user-interface thread, after
    // everything posted before it.
    void PostToUi(std::function<void()> action);

    // From the worker: the progress display's title from now on.
    void SetTitle(const QString& title);

    unsigned GetFilesBegun() const { return m_filesBegun; }

    // From the worker, at any depth of the work: the file failed. Kept by
    // the job that runs on the calling thread (nothing when none does), so
    // the command can name the failures when the job has ended.
    static void NoteFailure(VmFileFailure failure);
    // After Run: the failures in the order they happened.
    const std::vector<VmFileFailure>& GetFailures() const { return m_failures; }
    // From the worker: the folder lay on the device it tells now, as the
    // work met it (VmDevicesMet.h), for the action of the job that runs on
    // the calling thread. The file system there as the action knows it;
    // nothing where the folder cannot be read or no job runs here.
    static std::optional<VmFileSystemMet> NoteDevice(const std::string& folder);
    // From the worker: whether the device the job's action met the path's
    // folder on is no longer there; false where it met none, or no job runs
    // here.
    static bool IsDeviceGone(const std::string& path);

    static bool IsRunning();
    static CVmFileJobEvents& Events();
    // Runs the action on the user-interface thread once no job runs (at
    // once when none does).
    static void CallWhenIdle(QObject* context, std::function<void()> action);
    // Called on the worker with each file's path before its work, so a test
    // can hold the worker there. An empty function removes it.
    static void SetWorkerHookForTest(std::function<void(const std::string& path)> hook);

signals:
    // On the user-interface thread: the files done so far and the next one's
    // name.
    void FileBegun(unsigned filesDone, const QString& name);
    void TitleChanged(const QString& title);

private:
    CVmUserAction& m_action;
    unsigned m_filesBegun = 0;
    std::vector<VmFileFailure> m_failures;
};
