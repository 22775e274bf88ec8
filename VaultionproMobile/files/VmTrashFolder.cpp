#include "VaultionproMobile/files/VmTrashFolder.h"

#include "VaultionproMobile/desktop/VmPathText.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "encryption/base/VmLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Found { Folder, None, Refused };

// What is at the name once a folder was made there if none was: Qt takes
// whatever proves a folder with links followed; the rules' folder is a real
// folder, and on a device one of the user's own.
Found Inspect(const std::string& candidate, bool onDevice)
{
    ::mkdir(candidate.c_str(), 0700);
    struct stat entry {};
    if (::lstat(candidate.c_str(), &entry) != 0) return Found::None;
    if (S_ISLNK(entry.st_mode)) {
        struct stat target {};
        const bool folder = ::stat(candidate.c_str(), &target) == 0 && S_ISDIR(target.st_mode);
        // The user's own link in the home folder is the user's choice.
        if (!folder) return Found::None;
        return onDevice ? Found::Refused : Found::Folder;
    }
    if (!S_ISDIR(entry.st_mode)) return Found::None;
    if (onDevice && entry.st_uid != ::getuid()) return Found::Refused;
    return Found::Folder;
}

// The trash folder's "files" and "info", which Qt makes as it finds them.
bool PrepareInside(const std::string& trash, bool onDevice)
{
    for (const char* name : {"files", "info"}) {
        if (Inspect(VmJoinPath(trash, name), onDevice) != Found::Folder) {
            VmLogError("VmPrepareTrashFolder() - '", trash, "' has no folder '", name, "' of its own");
            return false;
        }
    }
    return true;
}

// Each missing folder of the path, as the base directory rules make them.
void MakeFolders(const std::string& path)
{
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

DWORD PrepareHomeTrashFolder(std::string& folder)
{
    const QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Qt would take a relative one, and an empty one, from the working
    // folder; and a home that is not there is none to make.
    if (dataHome.isEmpty() || QDir::isRelativePath(dataHome) || !QFileInfo(QDir::homePath()).isDir()) {
        VmLogError("VmPrepareTrashFolder() - no home data folder");
        return ERROR_PATH_NOT_FOUND;
    }
    const std::string base = VmTrimSeparators(QFile::encodeName(dataHome).toStdString());
    MakeFolders(base);
    const std::string trash = VmJoinPath(base, "Trash");
    if (Inspect(trash, false) != Found::Folder || !PrepareInside(trash, false)) {
        VmLogError("VmPrepareTrashFolder() - no home trash in '", base, "'");
        return ERROR_PATH_NOT_FOUND;
    }
    folder = trash;
    return ERROR_SUCCESS;
}

}  // namespace

DWORD VmPrepareDeviceTrashFolder(const std::string& top, std::string& folder)
{
    const std::string uid = std::to_string(::getuid());
    std::string trash;
    // The administrator's shared trash, when it is a real folder with the
    // sticky bit; Qt passes over one that is not.
    const std::string shared = VmJoinPath(top, ".Trash");
    struct stat entry {};
    if (::lstat(shared.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode) && (entry.st_mode & S_ISVTX) != 0) {
        const std::string own = VmJoinPath(shared, uid);
        const Found found = Inspect(own, true);
        if (found == Found::Refused) {
            VmLogError("VmPrepareTrashFolder() - '", own, "' is a link or not the user's");
            return ERROR_ACCESS_DENIED;
        }
        if (found == Found::Folder) trash = own;
    }
    if (trash.empty()) {
        const std::string own = VmJoinPath(top, ".Trash-" + uid);
        const Found found = Inspect(own, true);
        if (found == Found::Refused) {
            VmLogError("VmPrepareTrashFolder() - '", own, "' is a link or not the user's");
            return ERROR_ACCESS_DENIED;
        }
        if (found == Found::None) return ERROR_FILE_NOT_FOUND;
        trash = own;
    }
    if (!PrepareInside(trash, true)) return ERROR_ACCESS_DENIED;
    folder = trash;
    return ERROR_SUCCESS;
}

DWORD VmPrepareTrashFolder(const std::string& item, std::string& folder)
{
    // The mounts compared as Qt compares them.
    const QStorageInfo source(QFileInfo(VmPathText(item)).absoluteFilePath());
    const QStorageInfo home(QDir::home());
    if (!source.isValid() || source.rootPath().isEmpty()) {
        VmLogError("VmPrepareTrashFolder() - no mount found for '", item, "'");
        return ERROR_PATH_NOT_FOUND;
    }
    if (source != home) {
        const DWORD device = VmPrepareDeviceTrashFolder(QFile::encodeName(source.rootPath()).toStdString(), folder);
        if (device == ERROR_SUCCESS) return ERROR_SUCCESS;
        if (device != ERROR_FILE_NOT_FOUND) return ERROR_PATH_NOT_FOUND;
    }
    return PrepareHomeTrashFolder(folder);
}
