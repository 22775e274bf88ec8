// Copying a folder's contents into a folder the program has just made, for
// "Decrypt to": every regular file and folder below the source, staying on
// the source's file system, leaving out links, the engine's journals and
// anything else. Nothing at the destination is replaced (it is new), and
// every item made is remembered in the tree for the close-time deletion, as
// is each folder as the copies made in it leave it.
// Every file or folder left out for a failure is noted for the running job's
// report (VmFailureReport.h) by its source path, with the error: a name the
// destination's device refuses reads as such, not as a file gone, and an
// item left out once its device or the copy's went reads as that. A copy that
// failed half-way and could not be removed is named as left unfinished.
#pragma once

#include <functional>
#include <string>

class CVmCreatedTree;
class CVmFileJob;

// Each file is reported to the job (may be null) before it is copied. A file
// or folder that cannot be copied is left out and the copy goes on; false
// when anything failed. An item for which `passOver` (may be empty) is true
// is left out as well, and noted by it (the program's own files).
bool VmCopyFolderContents(const std::string& source, CVmCreatedTree& tree, CVmFileJob* job,
                          const std::function<bool(const std::string& path)>& passOver);

// The mode a copy of a file with these permission bits is made with: read
// and write for everybody (the umask decides), or read only for a file that
// its owner cannot write (read-only, as the file system's copy keeps it).
unsigned VmCopyModeFor(unsigned sourceMode);
