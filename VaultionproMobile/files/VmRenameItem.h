// Renaming an item of the list in place, and moving items to the desktop's
// trash. A rename never replaces an existing name (rename(2) with
// RENAME_NOREPLACE; where the file system ignores case, a name that changes
// only the case is the item's own and renames it, by a free passing name
// ".vm-rename-<pid>" of its folder; where each spelling of a name may have a
// number of its own, the folder's listing tells the item's own name), never
// renames a link, and leaves alone a file with the journal of an unfinished
// in-place translation beside it: the journal is found by the file's path, so
// the file keeps its name until the translation is finished. Nor does a file
// take a name that a journal still claims (its file gone): the next access
// would finish that translation over it. A folder is renamed whatever it
// holds, since its files' journals stay beside them. Nothing with such a
// journal is moved to the trash, where the translation could never be
// finished: neither the file nor a folder holding it at any depth. The trash
// takes a path only as text, so an item whose path does not come back from
// its text byte for byte stays where it is: the trash would take its
// look-alike instead (VmPathText.h). An item goes only into the trash folder
// the desktop's rules allow (VmTrashFolder.h).
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Results besides S_OK, as Win32 codes: ERROR_BAD_PATHNAME (empty, ".",
// "..", a "/" or a journal's name), ERROR_ALREADY_EXISTS, ERROR_NOT_SUPPORTED
// (a link), ERROR_BUSY (a journal is there), ERROR_FILE_EXISTS (a journal
// claims the new name) and what the system says, ERROR_INVALID_NAME for a
// name the device refuses (vmplat::Win32ErrorFromCreateErrno). `newPath` is
// where the item is afterwards: on a failure `path`, or the passing name a
// rename that changes only the case stopped at, when the item could go
// neither on to its new name nor back (the device pulled, say).
HRESULT VmRenameItem(const std::string& path, const std::string& newName, std::string& newPath);
// On ERROR_BUSY, `journalled` is the file whose journal is live: the item
// itself or a file inside the folder. ERROR_NO_UNICODE_TRANSLATION: the path
// is not text. ERROR_PATH_NOT_FOUND: no trash folder may take it.
HRESULT VmMoveItemToTrash(const std::string& path, std::string& journalled);
