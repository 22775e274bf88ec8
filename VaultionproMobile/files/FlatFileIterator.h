// The walk over the files below a folder, depth first without recursion: an
// explicit stack of folders, so a deep tree costs heap and not the thread's
// stack. Each folder's files are handled, in name order, before anything
// inside its subfolders; subfolders are pushed in name order, so the last one
// is taken first (a root holding file a and subfolders S1 with b and S2 with
// c gives a, c, b). Hidden files are included; the engine's journals, links
// and anything but regular files are not handed over, and the walk stays on
// the root's file system (VmWalkFence.h). A folder that cannot be listed
// contributes nothing.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"

#include <string>

class CFlatFileIterator : public IFileIterator {
public:
    // The handler is not owned.
    CFlatFileIterator(std::string root, IFileHandler* handler, bool recursive);

    bool Run() override;

private:
    std::string m_root;
    IFileHandler* m_handler;
    bool m_recursive;
};
