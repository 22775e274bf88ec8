/*
 * Walks the folders under a root depth first, with an explicit stack. Each folder is listed
 * through ListFolder, and its accepted files go to the handler before its subfolders are pushed. A
 * CVmWalkFence started on the trimmed root decides which files are taken and which subfolders are
 * entered.
 */
#include "VaultionproMobile/files/FlatFileIterator.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmWalkFence.h"

#include <deque>
#include <utility>
#include <vector>

namespace {

// The files and subfolders of one folder that the walk may take, in name
// order: journals, links and anything on another file system left out.
void ListFolder(const std::string& folder, const CVmWalkFence& fence, std::vector<std::string>& files,
                std::vector<std::pair<std::string, VmFolderEntry>>& folders)
{
    std::vector<VmFolderEntry> entries;
    VmListFolder(folder, entries);
    for (VmFolderEntry& entry : entries) {
        const std::string path = VmJoinPath(folder, entry.name);
        if (entry.kind == VmEntryKind::Folder) {
            folders.emplace_back(path, std::move(entry));
        } else if (fence.TakesFile(path, entry)) {
            files.push_back(path);
        }
    }
}

}  // namespace

CFlatFileIterator::CFlatFileIterator(std::string root, IFileHandler* handler, bool recursive)
    : m_root(std::move(root)), m_handler(handler), m_recursive(recursive)
{}

bool CFlatFileIterator::Run()
{
    const std::string root = VmTrimSeparators(m_root);
    CVmWalkFence fence;
    // If the fence will not start on the root, the walk handles nothing and still returns true.
    if (!fence.Start(root)) return true;

    std::deque<std::string> stack{root};
    while (!stack.empty()) {
        std::vector<std::string> files;
        std::vector<std::pair<std::string, VmFolderEntry>> folders;
        ListFolder(stack.back(), fence, files, folders);
        for (const std::string& file : files) {
            if (!m_handler->HandleFile(file)) return false;
        }
        // The folder is popped only after its files are handled and before its subfolders are
        // pushed. Its subfolders therefore sit on top, and the last one pushed is listed next.
        stack.pop_back();
        // Without recursion the subfolders are listed but dropped, so only the root's own files
        // are handled.
        if (!m_recursive) continue;
        for (const auto& [path, entry] : folders) {
            if (fence.Enter(path, entry)) stack.push_back(path);
        }
    }
    return true;
}
