// The trash folder an item goes to, as the desktops' shared trash rules
// place it: on the mount of the home
// folder the home trash "$XDG_DATA_HOME/Trash"; on another mount
// "$topdir/.Trash/$uid" where "$topdir/.Trash" is a real folder with the
// sticky bit, else "$topdir/.Trash-$uid", else the home trash. Qt's
// QFile::moveToTrash chooses by the same steps, but follows a link at a trash
// folder or at its "files" or "info" (on a device whoever wrote it may have
// put one there, pointing at a folder of the user's), and where no trash
// folder can be made it takes the working folder. So the folder is chosen
// here first, with Qt's steps, made where missing (0700) with its "files" and
// "info", and the item is refused where Qt's choice would not be a trash
// folder: the working folder, or on the device a link, or a folder of
// another user's.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// ERROR_SUCCESS with the trash folder for the item (its "files" and "info"
// are folders); ERROR_PATH_NOT_FOUND when no trash folder may take it.
DWORD VmPrepareTrashFolder(const std::string& item, std::string& folder);

// The device's trash in its top folder `top` (the rules' "$topdir"):
// ERROR_SUCCESS with the folder; ERROR_FILE_NOT_FOUND when the device can
// have none, and the home trash is next; ERROR_ACCESS_DENIED when the trash
// the rules name there is a link or is not the user's.
DWORD VmPrepareDeviceTrashFolder(const std::string& top, std::string& folder);
