/*
 * Copies a folder's tree depth-first, using a stack of source and copy folder pairs under a walk
 * fence that decides which folders are entered and which files are taken. Each folder and file
 * made is recorded in the tree. Each failure is noted for the job's report and the walk goes on.
 * The result is false if anything failed.
 */
#include "VaultionproMobile/jobs/VmFolderCopy.h"

#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmDeviceNameRule.h"
#include "VaultionproMobile/files/VmFileCopy.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmWalkFence.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"

#include <sys/stat.h>

#include <utility>
#include <vector>

// The copy is writable by all, narrowed by the umask, only when the source's owner-write bit is
// set: 0644 gives 0666, while 0555 gives 0444.
unsigned VmCopyModeFor(unsigned sourceMode) { return (sourceMode & S_IWUSR) != 0 ? 0666 : 0444; }

bool VmCopyFolderContents(const std::string& source, CVmCreatedTree& tree, CVmFileJob* job,
                          const std::function<bool(const std::string& path)>& passOver)
{
    CVmWalkFence fence;
    // When the fence cannot start on the source, nothing is copied or noted and the result is
    // false.
    if (!fence.Start(source)) return false;
    // Should a device go meanwhile, what the copy has not reached is named
    // for it, and so is what it was making there.
    CVmFileJob::NoteDevice(source);
    CVmFileJob::NoteDevice(tree.GetRoot());
    // The folders written into are looked at once, at the end.
    const CVmOwnChange copy(&tree, {});
    bool complete = true;
    // Pairs of a source folder and its copy.
    std::vector<std::pair<std::string, std::string>> stack{{VmTrimSeparators(source), tree.GetRoot()}};
    while (!stack.empty()) {
        // The pair is copied, not bound by reference, since pop_back destroys the element.
        const auto [from, to] = stack.back();
        stack.pop_back();
        std::vector<VmFolderEntry> entries;
        // An unreadable folder is noted by its own path with the thread's last error, and the walk
        // goes on.
        if (!VmListFolder(from, entries)) {
            VmNoteLastError(from);
            complete = false;
        }
        for (const VmFolderEntry& entry : entries) {
            const std::string sourcePath = VmJoinPath(from, entry.name);
            const std::string copyPath = VmJoinPath(to, entry.name);
            if (entry.kind == VmEntryKind::Folder) {
                if (!fence.Enter(sourcePath, entry)) continue;
                if (passOver && passOver(sourcePath)) continue;
                // Made in a folder of the copy's, which stays the program's.
                const CVmOwnChange change(&tree, {to});
                // A folder that cannot be made is never pushed, so nothing below it is tried.
                if (VmMakeNewFolder(copyPath) != 0) {
                    VmNoteCopyFailure(nullptr, sourcePath, copyPath, VmFileCopy::NotMade, GetLastError());
                    complete = false;
                    continue;
                }
                // Recorded before its contents are pushed, so the tree holds each folder before
                // any copy made inside it.
                tree.Record(copyPath);
                stack.emplace_back(sourcePath, copyPath);
            } else if (fence.TakesFile(sourcePath, entry)) {
                if (job) job->BeginFile(sourcePath);
                // Checked after BeginFile, so a file passed over still counts among the files
                // begun.
                if (passOver && passOver(sourcePath)) continue;
                const CVmOwnChange change(&tree, {to});
                struct statx left {};
                const VmFileCopy made = VmCopyNewFile(sourcePath, copyPath, VmCopyModeFor(entry.mode), &left);
                if (made == VmFileCopy::Made) {
                    tree.Record(copyPath, &left);
                    continue;
                }
                // The error is read right after the failed copy, before any other call can change
                // it.
                VmNoteCopyFailure(nullptr, sourcePath, copyPath, made, GetLastError());
                complete = false;
            }
        }
    }
    return complete;
}
