/*
 * Opens the file read-only just to prove it can be read, closes it at once and loads nothing;
 * frames may always close.
 */
#include "VaultionproMobile/framework/VmDocument.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <fcntl.h>
#include <unistd.h>

bool CVmDocument::OnOpenDocument(const std::string& path)
{
    // O_CLOEXEC keeps the descriptor out of any process started meanwhile.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        VmMessageBox(VmLoadString(IDS_OPEN_DOCUMENT_FAILED), VmMessageIcon::Exclamation);
        return false;
    }
    ::close(fd);
    return true;
}

bool CVmDocument::CanCloseFrame(QMainWindow*) { return true; }
