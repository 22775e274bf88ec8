// The applications the desktop registers for a file's type: the application
// desktop entries of the user's and the system's data folders ("applications"
// below $XDG_DATA_HOME, then below each of $XDG_DATA_DIRS; an entry of an
// earlier folder hides one of the same ID later) whose MimeType names the
// file's type or a type it derives from. Entries that are hidden, whose
// TryExec program is missing or whose Exec line breaks the rules are left
// out. Starting one runs its program directly, never through a shell; a
// program that wants a terminal ("Terminal=true") runs in the user's terminal
// emulator, and is left out where there is none.
#pragma once

#include "VaultionproMobile/desktop/VmDesktopEntry.h"

#include <QStringList>

#include <string>
#include <vector>

// The folders searched for desktop entries, in order.
QStringList VmApplicationFolders();
// Test seam: search these folders instead (an empty list: the XDG ones). The
// file types still come from the system's MIME database.
void VmSetApplicationFoldersForTest(const QStringList& folders);

// The user's terminal emulator: the program $TERMINAL names, else the
// system's "x-terminal-emulator"; empty when neither is found. Both take the
// command to run after "-e".
QString VmTerminalEmulator();

// By name.
std::vector<VmDesktopEntry> VmFindApplicationsFor(const std::string& path);

// Starts the application for the file, detached, in the user's temporary
// folder; false when its Exec line gives no command or it cannot start.
bool VmLaunchApplication(const VmDesktopEntry& application, const std::string& path);
