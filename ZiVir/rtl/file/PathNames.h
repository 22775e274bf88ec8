// Path texts: environment variables in paths, the file name of a path, and
// whether a path lies inside a folder. Both separators, "/" and "\", count as
// separators; names compare ignoring case.
#pragma once

#include <string>

// Replaces each %NAME% of a defined environment variable with its value (an
// undefined one stays as written), then the first "%PROGRAMDATA%" left with
// the folder for data common to all users. The text may grow to any length.
void ExpandEnvironmentPath(std::wstring& path);
// The same for a narrow (UTF-8) path.
void ExpandEnvironmentPath(std::string& path);

// The folder that stands for "%PROGRAMDATA%" on systems without it.
std::wstring GetCommonAppDataFolder();

// The path's last component (all of it without a separator) equals the name
// ignoring case.
bool IsFileNameOfPath(const std::wstring& name, const std::wstring& path);

// True when the path begins with the text, ignoring case; the text need not
// end at a separator, so "/usr" begins "/usrlocal" as well.
bool PathBeginsWith(const std::wstring& path, const std::wstring& text);

// A separator is appended to the folder (always, even when it ends with one);
// true when the path is longer than that text and begins with it, ignoring
// case.
bool IsPathUnderFolder(std::wstring folder, const std::wstring& path);
