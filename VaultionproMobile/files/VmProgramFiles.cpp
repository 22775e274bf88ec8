#include "VaultionproMobile/files/VmProgramFiles.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "encryption/base/VmLog.h"
#include "platform/FileDescriptor.h"
#include "platform/FileNumbers.h"
#include "platform/MappedFiles.h"
#include "platform/OpenRegularFile.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// The bundle lists a few hundred files; a list far beyond that is not one
// the bundle wrote.
constexpr off_t kMaxBundleListSize = 1 << 20;

std::string RealPath(const std::string& path)
{
    std::error_code error;
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? std::string() : real.string();
}

// The item's path with its folder's links resolved and its own name as it
// is, so that a link at the name stays the link.
std::string RealItemPath(const std::string& path)
{
    const std::string folder = RealPath(VmParentOf(path));
    return folder.empty() ? std::string() : VmJoinPath(folder, VmFileNameOf(path));
}

// What the bundle lays, for a folder without a usable list: the program
// (loaded, so known anyway), its launcher, desktop entry and icon, and Qt's
// settings; and the folders of its libraries, plugins and Qt's texts.
constexpr const char* kLaidFiles[] = {"VaultionMobile", "VaultionMobile.sh", "VaultionMobile.desktop",
                                      "VaultionMobile.png", "qt.conf"};
constexpr const char* kLaidFolders[] = {"lib", "plugins", "translations"};

// FAT and exFAT ignore the case of names; the bundle lays ASCII names.
std::string FoldedCase(std::string path)
{
    for (char& c : path) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return path;
}

// A line of the list names a file below the program's folder: a relative
// path of plain names, never "." or "..".
bool IsPlainRelativePath(std::string_view line)
{
    if (line.empty() || line.front() == '/' || line.find('\0') != std::string_view::npos) return false;
    std::size_t start = 0;
    while (start <= line.size()) {
        const std::size_t end = std::min(line.find('/', start), line.size());
        const std::string_view name = line.substr(start, end - start);
        if (name.empty() || name == "." || name == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

CVmProgramFiles::CVmProgramFiles(const std::string& programFolder)
{
    const std::string folder = VmTrimSeparators(programFolder);
    m_folder = RealPath(folder);
    if (m_folder.empty()) m_folder = folder;
    // Mapped, so held open: their numbers stay theirs on any device.
    for (const vmplat::MappedFile& file : vmplat::GetMappedFiles()) Add(file.device, file.inode, file.path, true);
    if (folder.empty()) return;
    if (!ReadBundleList()) AddFixedLayout();
    const std::string data = VmJoinPath(m_folder, kVmDataFolderName);
    VmFolderEntry entry;
    if (VmStatEntry(data, entry) && entry.kind == VmEntryKind::Folder) m_dataFolder = data;
}

void CVmProgramFiles::Add(std::uint64_t device, std::uint64_t inode, const std::string& realPath, bool heldOpen)
{
    bool renumbers = false;
    if (!realPath.empty()) {
        m_paths.push_back(realPath);
        auto asked = m_asked.find(device);
        if (asked == m_asked.end()) asked = m_asked.emplace(device, vmplat::RenumbersFiles(VmParentOf(realPath))).first;
        renumbers = asked->second;
    }
    // Where the device hands numbers out anew, a number kept from a file
    // nothing holds open may later name any file: the path alone counts.
    if (heldOpen || !renumbers) m_files.emplace(device, inode);
    if (!renumbers) return;
    m_renumbering.insert(device);
    m_renumberedPaths.insert(FoldedCase(realPath));
}

bool CVmProgramFiles::ReadBundleList()
{
    const std::string listPath = VmJoinPath(m_folder, kVmBundleListName);
    vmplat::UniqueFd fd;
    if (vmplat::OpenRegularFile(listPath, O_RDONLY, 0, fd) != ERROR_SUCCESS) return false;
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) return false;
    if (info.st_size > kMaxBundleListSize) {
        VmLogError("CVmProgramFiles - '", listPath, "' is too large for the bundle's list");
        return false;
    }
    std::vector<BYTE> bytes;
    if (vmplat::ReadAllFromFd(fd.Get(), bytes) != 0) return false;
    Add(info.st_dev, info.st_ino, listPath, false);

    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    bool named = false;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        // A list copied through a tool that ends lines in CR LF.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!IsPlainRelativePath(line)) continue;
        // Reached one name at a time from the program's folder (its real
        // path), so that a line through a link names nothing: the list lies
        // on the device, and a link could name any file of the user's.
        const std::string path = VmJoinPath(m_folder, std::string(line));
        vmplat::UniqueFd file;
        struct stat listed {};
        if (vmplat::OpenRegularFileWithoutLinks(path, O_RDONLY, 0, file) != ERROR_SUCCESS ||
            ::fstat(file.Get(), &listed) != 0)
            continue;
        Add(listed.st_dev, listed.st_ino, path, false);
        named = true;
    }
    // A list that names none of the files beside it (emptied, or its
    // clusters lost) is not the bundle's.
    return named;
}

void CVmProgramFiles::AddFixedLayout()
{
    for (const char* name : kLaidFiles) {
        const std::string path = VmJoinPath(m_folder, name);
        VmFolderEntry entry;
        if (VmStatEntry(path, entry) && entry.kind == VmEntryKind::File) Add(entry.device, entry.inode, path, false);
    }
    for (const char* name : kLaidFolders) {
        const std::string path = VmJoinPath(m_folder, name);
        VmFolderEntry entry;
        if (VmStatEntry(path, entry) && entry.kind == VmEntryKind::Folder) m_layoutFolders.push_back(path);
    }
}

bool CVmProgramFiles::IsOwnFile(const std::string& path) const
{
    VmFolderEntry entry;
    if (!VmStatEntry(path, entry)) return false;
    if (m_files.count({entry.device, entry.inode}) != 0) return true;
    const std::string real = RealItemPath(path);
    if (m_renumbering.count(entry.device) != 0 && m_renumberedPaths.count(FoldedCase(real)) != 0) return true;
    for (const std::string& folder : m_layoutFolders) {
        if (real != folder && VmIsAtOrBelow(real, folder)) return true;
    }
    return !m_dataFolder.empty() && VmIsAtOrBelow(real, m_dataFolder);
}

bool CVmProgramFiles::HoldsOwnFile(const std::string& path) const
{
    if (IsOwnFile(path)) return true;
    VmFolderEntry entry;
    if (!VmStatEntry(path, entry) || entry.kind != VmEntryKind::Folder) return false;
    const std::string folder = RealPath(path);
    if (folder.empty()) return false;
    if (!m_dataFolder.empty() && VmIsAtOrBelow(m_dataFolder, folder)) return true;
    for (const std::string& layout : m_layoutFolders) {
        if (VmIsAtOrBelow(layout, folder)) return true;
    }
    for (const std::string& file : m_paths) {
        if (VmIsAtOrBelow(file, folder)) return true;
    }
    return false;
}
