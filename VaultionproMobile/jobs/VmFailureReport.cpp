#include "VaultionproMobile/jobs/VmFailureReport.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFailureReportDlg.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/manager/PvMobileVaultionManager.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/WinError.h"

#include <QStringList>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The one table from a Win32 error to its reason, for every command's report
// and the rename's message. An error of the destination's device arrives as
// its own code (Win32ErrorFromCreateErrno): a name the device refuses never
// reads as a file gone.
UINT ReasonOfWin32(DWORD error)
{
    switch (error) {
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_BUSY: return IDS_FAILED_IN_USE;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return IDS_FAILED_NOT_FOUND;
    case ERROR_DEVICE_NOT_CONNECTED: return IDS_FAILED_DEVICE_GONE;
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return IDS_FAILED_ACCESS_DENIED;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return IDS_FAILED_DISK_FULL;
    case ERROR_INVALID_NAME: return IDS_FAILED_NAME_REFUSED;
    case ERROR_FILENAME_EXCED_RANGE: return IDS_FAILED_NAME_TOO_LONG;
    case ERROR_FILE_TOO_LARGE: return IDS_FAILED_TOO_LARGE;
    // Where a copy made the folder it writes in, only a device that takes
    // two of the source's names for one finds the name taken.
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return IDS_FAILED_NAME_TAKEN;
    default: return 0;
    }
}

UINT ReasonOfRefusal(VmJournalRefusal refusal)
{
    switch (refusal) {
    case VmJournalRefusal::NotThisFiles: return IDS_FAILED_JOURNAL_NOT_ITS;
    case VmJournalRefusal::SectorSize: return IDS_FAILED_JOURNAL_SECTOR;
    case VmJournalRefusal::OtherUser: return IDS_FAILED_JOURNAL_OTHER_USER;
    case VmJournalRefusal::OtherInstance: return IDS_FAILED_JOURNAL_AT_WORK;
    default: return 0;
    }
}

// Where a file stands whose command failed with a journal beside it: half
// done, finished at its next access, unless the journal's writing never
// finished (the file was never touched, and only the journal's removal
// failed) or the journal is one this program cannot finish here.
void NoteJournal(const std::string& path, HRESULT code, VmFileFailure& failure)
{
    CVmTranslationJournal journal;
    CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
    const HRESULT read = journal.Load(path, loaded, false);
    // Its writer holds it while at work.
    if (read == HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) {
        failure.journalRefusal = VmJournalRefusal::OtherInstance;
    } else if (SUCCEEDED(read) && loaded != CVmTranslationJournal::LoadResult::Loaded) {
        // Torn, or gone since: the file is as it was.
    } else if (read == kVmNotSupported || code == kVmNotSupported) {
        failure.journalRefusal = VmJournalRefusal::NotThisFiles;
    } else if (code == VM_E_SECTOR_SIZE) {
        failure.journalRefusal = VmJournalRefusal::SectorSize;
    } else if (code == E_ACCESSDENIED &&
               ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) {
        // The file and its device take writing: the keys refused it.
        failure.journalRefusal = VmJournalRefusal::OtherUser;
    } else {
        failure.halfDone = true;
    }
}

// Whether the file at the path (links resolved) has more than one name.
bool HasOtherNames(const std::string& real)
{
    struct stat info {};
    return ::lstat(real.c_str(), &info) == 0 && S_ISREG(info.st_mode) && info.st_nlink > 1;
}

}  // namespace

void VmNoteFailure(CPvMobileVaultionManager* manager, const std::string& path, HRESULT code)
{
    // Whatever the work met (a name no longer found, a connection gone), an
    // item whose device went failed for that, and nothing of it can be read.
    if (code == kVmDeviceGone || CVmFileJob::IsDeviceGone(path)) {
        CVmFileJob::NoteFailure({path, kVmDeviceGone, std::nullopt});
        return;
    }
    VmFileFailure failure{path, code, std::nullopt};
    const std::string real = VmRealPathOf(path);
    if (VmHasJournal(real)) NoteJournal(real, code, failure);
    // The engine refuses a file with more than one name with the code it
    // gives a trailer it cannot take too: the file's names tell which.
    if (code == kVmNotSupported && failure.journalRefusal == VmJournalRefusal::None)
        failure.secondName = HasOtherNames(real);
    if (code == E_ACCESSDENIED && manager != nullptr && failure.journalRefusal == VmJournalRefusal::None) {
        const VmRowState state = VmReadRowState(manager, path, false);
        failure.cause = VmCauseOf(state.code, state.fileState, state.userAccess);
    }
    CVmFileJob::NoteFailure(std::move(failure));
}

void VmNoteLastError(const std::string& path)
{
    const DWORD error = GetLastError();
    VmNoteFailure(nullptr, path, HRESULT_FROM_WIN32(error != 0 ? error : ERROR_GEN_FAILURE));
}

void VmNoteCopyFailure(CPvMobileVaultionManager* manager, const std::string& source, const std::string& copy,
                       VmFileCopy outcome, DWORD error)
{
    const HRESULT code =
        CVmFileJob::IsDeviceGone(copy) ? kVmDeviceGone : HRESULT_FROM_WIN32(error != 0 ? error : ERROR_GEN_FAILURE);
    VmNoteFailure(manager, source, code);
    if (outcome != VmFileCopy::LeftUnfinished) return;
    VmFileFailure failure{copy, code, std::nullopt};
    failure.copyLeft = true;
    CVmFileJob::NoteFailure(std::move(failure));
}

void VmNoteDeviceGone(const std::string& path)
{
    VmFileFailure failure{path, kVmDeviceGone, std::nullopt};
    failure.halfDone = true;
    CVmFileJob::NoteFailure(std::move(failure));
}

QString VmFailureReason(HRESULT code, std::optional<VmFileCause> cause)
{
    UINT reason = 0;
    if (HRESULT_FACILITY(code) == FACILITY_WIN32) reason = ReasonOfWin32(HRESULT_CODE(code));
    // No access entry of the file opens with the user's keys.
    if (code == VM_E_NOT_FOUND || cause == VmFileCause::NoKey) reason = IDS_FAILED_NO_KEY;
    if (reason != 0) return VmLoadString(reason);
    return VmFormatString(IDS_FAILED_CODE, static_cast<unsigned>(code));
}

QString VmFailureText(const VmFileFailure& failure)
{
    const UINT refusal = ReasonOfRefusal(failure.journalRefusal);
    if (refusal != 0) return VmLoadString(refusal);
    if (failure.secondName) return VmLoadString(IDS_FAILED_SECOND_NAME);
    return VmFailureReason(failure.code, failure.cause);
}

QString VmReasonLine(const std::string& path, const QString& reason)
{
    return QStringLiteral("%1 \u2014 %2").arg(QString::fromUtf8(path), reason);
}

void VmReportFailures(const std::vector<VmFileFailure>& failures, QWidget* owner)
{
    if (failures.empty()) return;
    QStringList lines;
    QStringList halfDone;
    QStringList copiesLeft;
    bool programFiles = false;
    for (const VmFileFailure& failure : failures) {
        if (failure.programFile) {
            VmLogMessage("File command - '", failure.path, "' passed over: a file of the program's own");
            programFiles = true;
            continue;
        }
        VmLogError("File command - '", failure.path, "' failed: 0x", VmHex(static_cast<std::uint32_t>(failure.code)));
        QStringList& list = failure.copyLeft ? copiesLeft : failure.halfDone ? halfDone : lines;
        list.append(VmReasonLine(failure.path, VmFailureText(failure)));
    }
    // However many of them the command met, one line.
    const QString ownFiles = programFiles
                                 ? VmFormatString(IDS_OWN_FILES_LEFT, VmTrimSeparators(VmGetExecutableFolder()).c_str())
                                 : QString();
    CVmFailureReportDlg report({{VmLoadString(IDS_FILES_FAILED), lines, QStringLiteral("failedFiles")},
                                {VmLoadString(IDS_FILES_HALF_DONE), halfDone, QStringLiteral("halfDoneFiles")},
                                {VmLoadString(IDS_COPIES_UNFINISHED), copiesLeft, QStringLiteral("unfinishedCopies")}},
                               ownFiles, owner);
    CVmDialogSeam::Current().RunModal(report);
}
