// The program's own files, which no command on the list encrypts, decrypts
// or moves to the trash: what the bundle laid beside the program (the files
// named in its list ".VaultionMobile.files", and the list itself, whose
// lines may end in CR LF; without a usable list, one that names at least one
// file beside it, the bundle's fixed layout: the program, its launcher,
// desktop entry and icon, "qt.conf", and whatever lies in "lib", "plugins"
// and "translations"), the program's data folder "VaultionMobileData" with
// everything in it, and every file the process has loaded (the program, its
// libraries and plugins, wherever they lie). On Windows the system holds a
// running program's files; here the program keeps them out itself, or the
// next start from the device fails. The list lies on the device: only its
// regular files inside the program's folder count, named by plain relative
// paths, and a link at a listed name, on the way to it, or at the data
// folder's counts as nothing. A file is known by its device and inode number, or on FAT and
// exFAT, which renumber files whenever they read them again, by its path,
// whose case does not count there (VmFileIdentity.h); there only the loaded
// files, held open, are also known by their numbers.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// The name of the bundle's list of the files it laid.
constexpr char kVmBundleListName[] = ".VaultionMobile.files";
// The name of the program's data folder (logs, crash reports).
constexpr char kVmDataFolderName[] = "VaultionMobileData";

class CVmProgramFiles {
public:
    // Reads the list in the program's folder and what the process has loaded
    // now: the files stay as they are for the object's life.
    explicit CVmProgramFiles(const std::string& programFolder);

    // Whether the item at the path (a link there is not followed) is one of
    // the program's files, or its data folder or anything in it.
    bool IsOwnFile(const std::string& path) const;
    // IsOwnFile, or a folder that holds such a file at any depth.
    bool HoldsOwnFile(const std::string& path) const;

    // The program's folder, without a final separator.
    const std::string& GetFolder() const { return m_folder; }

private:
    // Whether the list was usable.
    bool ReadBundleList();
    void AddFixedLayout();
    // `heldOpen`: the process holds the file open, so its number stays its.
    void Add(std::uint64_t device, std::uint64_t inode, const std::string& realPath, bool heldOpen);

    std::string m_folder;
    std::set<std::pair<std::uint64_t, std::uint64_t>> m_files;
    // The devices of the files that renumber them, and those files' real
    // paths in ASCII lower case.
    std::set<std::uint64_t> m_renumbering;
    std::set<std::string> m_renumberedPaths;
    std::map<std::uint64_t, bool> m_asked;
    // The real paths of the files, for the folders that hold them.
    std::vector<std::string> m_paths;
    // Empty when the program has none.
    std::string m_dataFolder;
    // The layout's folders that are real folders; what lies in them counts.
    std::vector<std::string> m_layoutFolders;
};
