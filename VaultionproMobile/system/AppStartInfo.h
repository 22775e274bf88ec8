// What the log file's header tells about the run: the computer's name, the
// system's version and the local time the program started. Collected once at
// start-up; the header is written each time the logger opens a file (at the
// start and at each change of day, when it says " (continue)").
#pragma once

#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/system/GoSystemInfo.h"

#include <ostream>
#include <string>

struct AppStartInfo {
    std::string computerName;
    GoOsVersionInfo osVersion;
    GoLogTime startTime;
};

// The run's one record.
AppStartInfo& GetAppStartInfo();

// Fills the record: the host's name (kept only when not empty), the version
// the program counts as running on, and the local time now.
void CollectStartInfo();

// The header callback of the logger.
std::ostream& WriteLogFileHeader(std::ostream& stream);

// The per-entry prefix callback: writes nothing, so an entry reads the time,
// two blanks and the text.
std::ostream& EmptyLogPrefix(std::ostream& stream);

// The program's version text as logs and the About dialog show it.
const char* VmProgramVersion();
