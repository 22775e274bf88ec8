// Names for new files and folders that never replace anything: the plain
// name first, then "name (1)", "name (2)" ... before the extension, up to
// 999; number 1000 is taken without looking, so that creating it (which
// never overwrites) fails when it exists too.
#pragma once

#include <string>

// The name split as the standard path splitter does: the extension runs from
// the last dot on, dot included ("report.pdf" -> "report", ".pdf").
void VmSplitFileName(const std::string& fileName, std::string& name, std::string& extension);

// "<folder>/<name><extension>" for 0, "<folder>/<name> (<n>)<extension>" for
// a higher number.
std::string VmNumberedPath(const std::string& folder, const std::string& name, unsigned number,
                           const std::string& extension);

// The first numbered path with nothing at its place (a dangling link counts
// as something).
std::string VmFindFreeName(const std::string& folder, const std::string& name, const std::string& extension);

// Makes a new folder under the first free numbered name; its path, or empty
// (with the last error, ERROR_INVALID_NAME for a name the device refuses)
// when none could be made.
std::string VmCreateNumberedFolder(const std::string& folder, const std::string& name);
