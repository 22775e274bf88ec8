// The folders of the logger's clean-up as the process profile names them. The
// logger itself reads no profile (the profile logs through it); a program that
// starts the logger reads them here and hands them to GoInitLogger.
#pragma once

#include "ZiVir/rtl/log/GoLogger.h"

// "LogDir", "LogName", "LogAppProDir" and "LogAppProName" of the unnamed
// section of the process profile; each empty when missing.
GoLogCleanUpFolders GoReadLogCleanUpFolders();
