// The one message at the end of a file command that names the files whose
// work failed, each with the reason in the user's language; the log keeps
// the result codes.
#pragma once

#include "VaultionproMobile/jobs/VmFileJob.h"

#include <QString>

#include <vector>

class QWidget;

// The reason for a result code: in use, gone, access denied, the disk full,
// the password does not open the file, or the code itself.
QString VmFailureReason(HRESULT code);
// Nothing when the list is empty.
void VmReportFailures(const std::vector<VmFileFailure>& failures, QWidget* owner);
