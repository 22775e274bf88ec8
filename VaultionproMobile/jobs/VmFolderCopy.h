// Copying a folder's contents into a folder the program has just made, for
// "Decrypt to": every regular file and folder below the source, staying on
// the source's file system, leaving out links, the engine's journals and
// anything else. Nothing at the destination is replaced (it is new), and
// every item made is remembered in the tree for the close-time deletion.
#pragma once

#include <string>

class CVmCreatedTree;
class CVmFileJob;

// Each file is reported to the job (may be null) before it is copied. A file
// or folder that cannot be copied is left out and the copy goes on; false
// when anything was left out.
bool VmCopyFolderContents(const std::string& source, CVmCreatedTree& tree, CVmFileJob* job);

// The mode a copy of a file with these permission bits is made with: read
// and write for everybody (the umask decides), or read only for a file that
// its owner cannot write (read-only, as the file system's copy keeps it).
unsigned VmCopyModeFor(unsigned sourceMode);
