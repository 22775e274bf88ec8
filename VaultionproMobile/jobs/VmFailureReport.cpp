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
    case ERROR_ACCESS_DENIED:
    case ERROR_NETWORK_ACCESS_DENIED: return IDS_FAILED_ACCESS_DENIED;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return IDS_FAILED_DISK_FULL;
    case ERROR_INVALID_NAME: return IDS_FAILED_NAME_REFUSED;
    case ERROR_FILENAME_EXCED_RANGE: return IDS_FAILED_NAME_TOO_LONG;
    case ERROR_FILE_TOO_LARGE: return IDS_FAILED_TOO_LARGE;
    default: return 0;
    }
}

}  // namespace

void VmNoteFailure(CPvMobileVaultionManager* manager, const std::string& path, HRESULT code)
{
    VmFileFailure failure{path, code, std::nullopt};
    failure.halfDone = VmHasJournal(path);
    if (code == E_ACCESSDENIED && manager != nullptr) {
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

QString VmFailureReason(HRESULT code, std::optional<VmFileCause> cause)
{
    UINT reason = 0;
    if (HRESULT_FACILITY(code) == FACILITY_WIN32) reason = ReasonOfWin32(HRESULT_CODE(code));
    // No access entry of the file opens with the user's keys.
    if (code == VM_E_NOT_FOUND || cause == VmFileCause::NoKey) reason = IDS_FAILED_NO_KEY;
    if (reason != 0) return VmLoadString(reason);
    return VmFormatString(IDS_FAILED_CODE, static_cast<unsigned>(code));
}

void VmReportFailures(const std::vector<VmFileFailure>& failures, QWidget* owner)
{
    if (failures.empty()) return;
    QStringList lines;
    QStringList halfDone;
    bool programFiles = false;
    for (const VmFileFailure& failure : failures) {
        if (failure.programFile) {
            VmLogMessage("File command - '", failure.path, "' passed over: a file of the program's own");
            programFiles = true;
            continue;
        }
        VmLogError("File command - '", failure.path, "' failed: 0x", VmHex(static_cast<std::uint32_t>(failure.code)));
        (failure.halfDone ? halfDone : lines)
            .append(QStringLiteral("%1 \u2014 %2")
                        .arg(QString::fromUtf8(failure.path), VmFailureReason(failure.code, failure.cause)));
    }
    // However many of them the command met, one line.
    const QString ownFiles = programFiles
                                 ? VmFormatString(IDS_OWN_FILES_LEFT, VmTrimSeparators(VmGetExecutableFolder()).c_str())
                                 : QString();
    CVmFailureReportDlg report(lines, halfDone, ownFiles, owner);
    CVmDialogSeam::Current().RunModal(report);
}
