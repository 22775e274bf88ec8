// Handing a file to the desktop to open it with the user's application for
// its type. The file's URL is built from the path's bytes, so a name that is
// not UTF-8 reaches its own file.
#pragma once

#include <QString>
#include <QUrl>

#include <string>

class QWidget;

// "file://" and the path, percent-encoded byte by byte.
QUrl VmFileUrl(const std::string& path);

// False when the desktop refuses.
bool VmOpenFileWithDesktop(const std::string& path);

// Opens the file for the verb: "openas" lets the user choose the program
// (CVmOpenWithDlg) and starts it, any other verb ("open", "edit", ...) opens
// the file with the desktop. False when nothing was opened.
bool VmOpenFileAs(const std::string& path, const QString& verb, QWidget* parent);
