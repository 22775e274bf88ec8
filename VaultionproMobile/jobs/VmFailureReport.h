// The one report at the end of a file command that names the files whose
// work failed, each with the reason in the user's language, and in one line
// the program's own files it passed over (VmFailureReportDlg.h); the log
// keeps the result codes and the files passed over.
#pragma once

#include "VaultionproMobile/files/VmFileCopy.h"
#include "VaultionproMobile/jobs/VmFileJob.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

class CPvMobileVaultionManager;
class QWidget;

// The code of an item whose device is no longer there: pulled, detached or
// its driver ended. Its reason is "the device is no longer there".
constexpr HRESULT kVmDeviceGone = HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);

// From the worker, at any depth of the work: notes the file's failure for
// the running job. An item on a device the job met that is no longer there
// failed for that, whatever the code (its device pulled, detached or its
// driver ended; VmDevicesMet.h): every command's report says so alike, and
// nothing of the item is read. Where the code leaves the cause open (access
// denied: the file's permissions, or keys that do not open it), the file's
// state, read through the manager, tells which, and where the engine's
// refusal is left open (ERROR_NOT_SUPPORTED), the file's names tell whether
// it was refused for a second name. A journal beside the file tells whether
// the file is half done or left as it was, and why.
void VmNoteFailure(CPvMobileVaultionManager* manager, const std::string& path, HRESULT code);
// The item failed with the thread's last error, the file state left aside
// (an item a copy left out).
void VmNoteLastError(const std::string& path);
// Its copy being made at `copy` failed with the Win32 error (0: none told),
// VmCopyNewFile's outcome given: the source is noted as failed, for its
// device or the copy's where either went, and a copy left unfinished is
// named among the copies left so, with the same reason.
void VmNoteCopyFailure(CPvMobileVaultionManager* manager, const std::string& source, const std::string& copy,
                       VmFileCopy outcome, DWORD error);
// The file's device went during its work: named with that reason among the
// files left half done, since nothing of it can be read now and its journal,
// wherever the work wrote one, finishes it at its next access with the
// device back.
void VmNoteDeviceGone(const std::string& path);

// The reason for a result code: in use, gone, its device gone, access
// denied, the disk full, a name the device refuses or finds too long, an item
// of the name already there (on a device that ignores case), a file too large
// for the device, the password does not open the file, or the code itself. A
// file state whose keys do not open the file names that whatever the code.
QString VmFailureReason(HRESULT code, std::optional<VmFileCause> cause = std::nullopt);
// What the report says of a failure: why its journal cannot be finished
// here, where that is so, that the file has more than one name, where it was
// refused for that, else the reason for its code.
QString VmFailureText(const VmFileFailure& failure);
// A report's line for a file and the reason it stays.
QString VmReasonLine(const std::string& path, const QString& reason);
// Nothing when the list is empty. The files left as they were, those left
// half done and the copies left unfinished are named under headings of
// their own.
void VmReportFailures(const std::vector<VmFileFailure>& failures, QWidget* owner);
