/*
 * Checks that a folder opens as a directory and closes the handle at once; the folder set is never
 * changed.
 */
#include "VaultionproMobile/document/VpmFileMonitor.h"

#include <fcntl.h>
#include <unistd.h>

CVpmFileMonitor::CVpmFileMonitor() = default;

CVpmFileMonitor::~CVpmFileMonitor() = default;

bool CVpmFileMonitor::AddFolder(const std::string& folder)
{
    if (m_folders.count(folder) != 0) return false;
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return false;
}
