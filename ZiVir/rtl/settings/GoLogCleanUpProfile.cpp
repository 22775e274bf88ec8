/*
 * Reads the four log clean-up folder settings from the process profile into one
 * GoLogCleanUpFolders, one lookup per field.
 */
#include "ZiVir/rtl/settings/GoLogCleanUpProfile.h"

#include "ZiVir/rtl/settings/GoProfile.h"

#include <string>

namespace {

CGoString ReadProcessProfileString(const char* name)
{
    std::string value;
    // Section "" is Body itself; the result is ignored, and a missing value leaves the empty
    // default.
    GoProfileReadString("", name, value, "");
    return value;
}

}  // namespace

GoLogCleanUpFolders GoReadLogCleanUpFolders()
{
    GoLogCleanUpFolders folders;
    folders.logDir = ReadProcessProfileString("LogDir");
    folders.logName = ReadProcessProfileString("LogName");
    folders.appProDir = ReadProcessProfileString("LogAppProDir");
    folders.appProName = ReadProcessProfileString("LogAppProName");
    return folders;
}
