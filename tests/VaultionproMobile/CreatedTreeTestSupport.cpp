#include "CreatedTreeTestSupport.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmOwnChange.h"

#include <sys/stat.h>

#include <fstream>

namespace apptest {

bool MakeInTree(CVmCreatedTree& tree, const std::string& path, const std::string& text)
{
    const std::string item = VmTrimSeparators(path);
    const CVmOwnChange making(&tree, {VmParentOf(item)});
    if (path.back() == '/') {
        if (::mkdir(item.c_str(), 0755) != 0) return false;
    } else if (!(std::ofstream(item) << text)) {
        return false;
    }
    tree.Record(item);
    return true;
}

}  // namespace apptest
