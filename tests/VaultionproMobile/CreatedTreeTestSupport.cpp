/*
 * Makes a folder or file inside a created tree as the program's own change and records it, or
 * passes a path's current statx to a change.
 */
#include "CreatedTreeTestSupport.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmOwnChange.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

namespace apptest {

bool MakeInTree(CVmCreatedTree& tree, const std::string& path, const std::string& text)
{
    const std::string item = VmTrimSeparators(path);
    const CVmOwnChange making(&tree, {VmParentOf(item)});
    // The trailing "/" is checked on the untrimmed path, because the trimmed item has lost it.
    if (path.back() == '/') {
        if (::mkdir(item.c_str(), 0755) != 0) return false;
    } else if (!(std::ofstream(item) << text)) {
        return false;
    }
    // Only an item that was actually made gets recorded.
    tree.Record(item);
    return true;
}

void WriteLeftAsItIs(const CVmOwnChange& change, const std::string& path)
{
    struct statx left {};
    // A symlink is described itself, not its target; if statx fails, the change is told nothing.
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &left) == 0)
        change.WriteLeft(path, left);
}

}  // namespace apptest
