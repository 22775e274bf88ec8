// Where the debug log and the crash reports go: the folder and file name the
// process profile gives ("debuglogdir", "debuglogfilename"), and the dated
// file names made from them.
#pragma once

#include "ZiVir/rtl/time/GoDate.h"

#include <string>

struct CGoDebugLogPath {
    std::string fullPath;
    std::string folder;     // ends with its separator
    std::string name;       // the file name without extension
    std::string extension;  // with its leading dot; empty when the name has none
};

// The temporary folder with a final separator: $TMPDIR, else "/tmp/".
std::string GoGetTempFolder();

// The folder is "debuglogdir" of the process profile (its last part counts
// as a file name when it lacks a final separator), else the temporary
// folder. The file is a new unique file there (prefix "Deb") when unique is
// set, else the given name, else "debuglogfilename" ("Debug.log" when missing or empty).
CGoDebugLogPath GoGetDebugLogPath(bool unique, const char* fileName);

// folder + name + "_yyyymmdd" + extension
std::string GoMakeDatedFileName(const CGoDebugLogPath& path, const CGoDate& date);
std::string GoMakeDatedFileNameToday(const CGoDebugLogPath& path);

// The first of folder + name + "_yyyymmdd.mdmp", then "_yyyymmdd_NN.mdmp"
// with NN from 01, that does not exist; the counter stops at 1000, whose name
// is taken whatever it is.
std::string GoMakeMinidumpFileName(const CGoDebugLogPath& path, const CGoDate& date);
std::string GoMakeMinidumpFileNameToday(const CGoDebugLogPath& path);
// folder + name + "_yyyymmdd" + suffix + ".mdmp"
std::string GoMakeMinidumpFileNameWithSuffix(const CGoDebugLogPath& path, const CGoDate& date, const char* suffix);
// folder + name + "_yyyymmdd*.mdmp"
std::string GoMakeMinidumpSearchPattern(const CGoDebugLogPath& path, const CGoDate& date);
