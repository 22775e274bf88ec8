// Handing a file to the desktop to open it with the user's application for
// its type. The file's URL is built from the path's bytes, so a name that is
// not UTF-8 reaches its own file.
#pragma once

#include <QUrl>

#include <string>

// "file://" and the path, percent-encoded byte by byte.
QUrl VmFileUrl(const std::string& path);

// False when the desktop refuses.
bool VmOpenFileWithDesktop(const std::string& path);
