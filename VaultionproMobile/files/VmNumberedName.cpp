/*
 * Builds numbered paths ("name (n)" before the extension) and picks the first free one, either by
 * probing with lstat or by creating folders until creation stops reporting EEXIST.
 */
#include "VaultionproMobile/files/VmNumberedName.h"

#include "VaultionproMobile/files/VmDeviceNameRule.h"
#include "VaultionproMobile/files/VmFolderListing.h"

#include <sys/stat.h>

#include <cerrno>

namespace {

// Last number tried: VmFindFreeName returns the path for 1000 without probing it, and
// VmCreateNumberedFolder tries 1000 as its final attempt.
constexpr unsigned kLastNumber = 1000;

}  // namespace

void VmSplitFileName(const std::string& fileName, std::string& name, std::string& extension)
{
    // "archive.tar.gz" splits into "archive.tar" and ".gz"; ".profile" gives an empty name and the
    // extension ".profile".
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string::npos) {
        name = fileName;
        extension.clear();
        return;
    }
    name = fileName.substr(0, dot);
    extension = fileName.substr(dot);
}

std::string VmNumberedPath(const std::string& folder, const std::string& name, unsigned number,
                           const std::string& extension)
{
    if (number == 0) return VmJoinPath(folder, name + extension);
    return VmJoinPath(folder, name + " (" + std::to_string(number) + ")" + extension);
}

std::string VmFindFreeName(const std::string& folder, const std::string& name, const std::string& extension)
{
    for (unsigned number = 0;; ++number) {
        const std::string candidate = VmNumberedPath(folder, name, number, extension);
        struct stat info {};
        if (number >= kLastNumber || ::lstat(candidate.c_str(), &info) != 0) return candidate;
    }
}

std::string VmCreateNumberedFolder(const std::string& folder, const std::string& name)
{
    for (unsigned number = 0; number <= kLastNumber; ++number) {
        const std::string candidate = VmNumberedPath(folder, name, number, std::string());
        const int error = VmMakeNewFolder(candidate);
        if (error == 0) return candidate;
        // An error other than an existing name, such as a refused name, ends the search with an
        // empty result.
        if (error != EEXIST) break;
    }
    return std::string();
}
