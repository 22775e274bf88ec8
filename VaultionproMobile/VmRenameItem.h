// Renaming an item of the list in place, and moving items to the desktop's
// trash. A rename never replaces an existing name (rename(2) with
// RENAME_NOREPLACE), never renames a link, and leaves alone a file with the
// journal of an unfinished in-place translation beside it: the journal is
// found by the file's path, so the file keeps its name until the translation
// is finished. A file with such a journal is not moved to the trash either.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Results besides S_OK, as Win32 codes: ERROR_INVALID_NAME (empty, ".",
// "..", a "/" or a journal's name), ERROR_ALREADY_EXISTS, ERROR_NOT_SUPPORTED
// (a link), ERROR_BUSY (a journal is there) and what the system says.
HRESULT VmRenameItem(const std::string& path, const std::string& newName, std::string& newPath);
HRESULT VmMoveItemToTrash(const std::string& path);
