/*
 * Brackets one change the program makes itself: construction tells the records it begins,
 * destruction tells its end, and a null records pointer silences every call.
 */
#include "VaultionproMobile/files/VmOwnChange.h"

#include "platform/WinError.h"

#include <cerrno>

CVmOwnChange::CVmOwnChange(IVmOwnChanges* records, const std::vector<std::string>& paths) : m_records(records)
{
    if (m_records) m_records->BeginOwnChange(paths);
}

CVmOwnChange::~CVmOwnChange()
{
    if (!m_records) return;
    // The change's own error is still to be told.
    const DWORD error = GetLastError();
    const int number = errno;
    m_records->EndOwnChange();
    SetLastError(error);
    errno = number;
}

void CVmOwnChange::WriteLeft(const std::string& path, const struct statx& left) const
{
    if (m_records) m_records->OwnWriteLeft(path, left);
}
