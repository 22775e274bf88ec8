// Handing a file to the desktop to open it with the user's application for
// its type, or to a program the user chooses. The file's URL is built from
// the path's bytes, so a name that is not UTF-8 reaches its own file. Where
// nothing opens the file (the desktop has no launcher for it, or the program
// does not start), the user is told so and offered "Open with...".
#pragma once

#include "VaultionproMobile/desktop/VmDesktopEntry.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>
#include <string>

class QWidget;

// "file://" and the path, percent-encoded byte by byte.
QUrl VmFileUrl(const std::string& path);

// False when the desktop refuses.
bool VmOpenFileWithDesktop(const std::string& path);
// Test seam: the desktop's answer comes from this function instead (an
// empty one: the desktop's own again).
void VmSetDesktopForTest(std::function<bool(const QUrl& url)> desktop);

// Whether the verb lets the user choose the program ("openas").
bool VmIsOpenWithVerb(const QString& verb);
// The program the user chooses for the file (CVmOpenWithDlg); none when the
// user cancels.
std::optional<VmDesktopEntry> VmChooseProgram(const std::string& path, QWidget* parent);

// Opens the file with the program, or with the desktop without one. When
// nothing opens it, says so and offers "Open with...", until a program
// opens it or the user gives up. False when nothing opened the file.
bool VmHandOverFile(const std::string& path, const VmDesktopEntry* program, QWidget* parent);

// Opens the file for the verb: "openas" lets the user choose the program
// first, any other verb ("open", "edit", ...) opens the file with the
// desktop. False when nothing was opened.
bool VmOpenFileAs(const std::string& path, const QString& verb, QWidget* parent);
