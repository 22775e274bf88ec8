#include "VaultionproMobile/files/VmRenameItem.h"

#include "VaultionproMobile/desktop/VmPathText.h"
#include "VaultionproMobile/files/FlatFileIterator.h"
#include "VaultionproMobile/files/VmDeviceNameRule.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/files/VmNumberedName.h"
#include "VaultionproMobile/files/VmTrashFolder.h"
#include "encryption/base/VmLog.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/FileDescriptor.h"
#include "platform/FileNumbers.h"
#include "platform/WinError.h"

#include <QFile>
#include <QString>

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Stops the walk at the first file with a live journal.
class CJournalFinder : public IFileHandler {
public:
    bool HandleFile(const std::string& path) override
    {
        if (!VmHasJournal(path)) return true;
        found = path;
        return false;
    }

    std::string found;
};

// `withContents`: a folder counts as journalled when a file at any depth
// below it is.
HRESULT CheckMovable(const std::string& path, bool withContents, std::string& journalled)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return vmplat::HResultFromErrno(errno);
    if (S_ISLNK(info.st_mode)) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (VmHasJournal(path)) {
        journalled = path;
        return HRESULT_FROM_WIN32(ERROR_BUSY);
    }
    if (withContents && S_ISDIR(info.st_mode)) {
        CJournalFinder finder;
        if (!CFlatFileIterator(path, &finder, true).Run()) {
            journalled = finder.found;
            return HRESULT_FROM_WIN32(ERROR_BUSY);
        }
    }
    return S_OK;
}

// Whether the path lies directly in the folder (links followed on both).
bool LiesIn(const std::string& path, const std::string& folder)
{
    struct stat parent {};
    struct stat expected {};
    return ::stat(VmParentOf(path).c_str(), &parent) == 0 && ::stat(folder.c_str(), &expected) == 0 &&
           parent.st_dev == expected.st_dev && parent.st_ino == expected.st_ino;
}

// Takes an item Qt put elsewhere than the trash folder chosen back to where
// it was, with the record Qt wrote beside it.
void PutBack(const std::string& trashed, const std::string& path)
{
    VmLogError("VmMoveItemToTrash() - '", path, "' went to '", trashed, "', not to the trash folder chosen");
    if (::renameat2(AT_FDCWD, trashed.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        VmLogError("VmMoveItemToTrash() - '", trashed, "' could not be put back : errno ", errno);
        return;
    }
    const std::string record =
        VmJoinPath(VmJoinPath(VmParentOf(VmParentOf(trashed)), "info"), VmFileNameOf(trashed) + ".trashinfo");
    ::unlink(record.c_str());
}

// rename(2) that refuses to replace what is at `to` (EEXIST).
int RenameNoReplace(const std::string& from, const std::string& to)
{
    const int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result == 0 || errno != EINVAL) return result;
    // A file system that cannot refuse a replacement itself: look first.
    struct stat existing {};
    if (::lstat(to.c_str(), &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.c_str(), to.c_str());
}

// Whether the name at `to` is the item at `from` itself: a file system that
// ignores case (FAT, exFAT) finds the item under a name that changes only
// its case. The item is held open meanwhile, so that its number stays even
// where the file system hands out numbers anew (FileNumbers.h).
bool IsSameItem(const std::string& from, const std::string& to)
{
    const vmplat::UniqueFd held(::open(from.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    struct stat item {};
    struct stat named {};
    return held.Valid() && ::fstat(held.Get(), &item) == 0 && ::lstat(to.c_str(), &named) == 0 &&
           item.st_dev == named.st_dev && item.st_ino == named.st_ino;
}

// Names the item may pass by; a passing name left by a run that ended half
// way (its process number since reused) is passed over.
constexpr unsigned kPassingNames = 100;

// rename(2) takes a name of the item itself for the item and does nothing,
// or refuses it as taken: the item goes by a free name of its folder first.
// When it can go neither on nor back, `passing` is where it stays.
int RenameCaseOnly(const std::string& path, const std::string& newPath, std::string& passing)
{
    const std::string stem = ".vm-rename-" + std::to_string(::getpid());
    int result = -1;
    for (unsigned number = 0; result != 0 && number < kPassingNames; ++number) {
        passing = VmNumberedPath(VmParentOf(path), stem, number, "");
        result = RenameNoReplace(path, passing);
        if (result != 0 && errno != EEXIST) break;
    }
    if (result != 0) {
        passing.clear();
        return -1;
    }
    if (RenameNoReplace(passing, newPath) == 0) {
        passing.clear();
        return 0;
    }
    const int error = errno;
    if (RenameNoReplace(passing, path) == 0) {
        passing.clear();
    } else {
        VmLogError("VmRenameItem() - '", path, "' could not be renamed to '", VmFileNameOf(newPath),
                   "' nor back, and is now '", passing, "' : errno ", error, ", then ", errno);
    }
    errno = error;
    return -1;
}

bool IsUsableName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos && !IsVmJournalName(name);
}

}  // namespace

HRESULT VmRenameItem(const std::string& path, const std::string& newName, std::string& newPath)
{
    newPath = path;
    if (!IsUsableName(newName)) return HRESULT_FROM_WIN32(ERROR_BAD_PATHNAME);
    std::string journalled;
    HRESULT hr = CheckMovable(path, false, journalled);
    if (FAILED(hr)) return hr;
    const std::string target = VmJoinPath(VmParentOf(path), newName);
    if (target == path) return S_OK;
    if (VmHasJournal(target)) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
    const int refused = VmDeviceRefusesName(target);
    int result = refused == 0 ? RenameNoReplace(path, target) : -1;
    int error = refused == 0 ? errno : refused;
    std::string passing;
    if (result != 0 && error == EEXIST &&
        (IsSameItem(path, target) ||
         // Told by the folder's listing where numbers cannot tell it: a
         // driver that numbers every spelling apart (libfuse 2) gives the
         // item's own name another number. Where the device cannot be asked,
         // the rename's second step still refuses a name another item holds.
         (vmplat::RenumbersFiles(path) &&
          VmIsOtherSpellingOf(VmParentOf(path), VmFileNameOf(path), newName).value_or(false)))) {
        result = RenameCaseOnly(path, target, passing);
        error = errno;
    }
    if (result == 0) {
        newPath = target;
        return S_OK;
    }
    struct stat item {};
    if (!passing.empty()) {
        // The item is neither where it was nor where it was to go.
        newPath = passing;
        hr = vmplat::HResultFromErrno(error);
    } else if (error == EEXIST) {
        hr = HRESULT_FROM_WIN32(ERROR_ALREADY_EXISTS);
    } else if (::lstat(path.c_str(), &item) != 0) {
        // The item itself is gone.
        hr = vmplat::HResultFromErrno(error);
    } else {
        hr = HRESULT_FROM_WIN32(vmplat::Win32ErrorFromCreateErrno(error, target));
    }
    VmLogError("VmRenameItem() - '", path, "' to '", newName, "' : 0x", VmHex(static_cast<std::uint32_t>(hr)));
    return hr;
}

HRESULT VmMoveItemToTrash(const std::string& path, std::string& journalled)
{
    if (!VmIsExactText(path)) return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    const HRESULT hr = CheckMovable(path, true, journalled);
    if (FAILED(hr)) return hr;
    std::string trash;
    if (VmPrepareTrashFolder(path, trash) != ERROR_SUCCESS) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
    QString where;
    if (!QFile::moveToTrash(VmPathText(path), &where)) {
        VmLogError("VmMoveItemToTrash() - '", path, "' failed");
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    // Qt chooses the trash folder once more itself; the folder may have
    // changed in between.
    const std::string trashed = QFile::encodeName(where).toStdString();
    if (!LiesIn(trashed, VmJoinPath(trash, "files"))) {
        PutBack(trashed, path);
        return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    }
    return S_OK;
}
