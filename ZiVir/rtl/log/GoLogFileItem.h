// The dated log files that the logger's clean-up finds and condemns.
#pragma once

#include "ZiVir/rtl/text/GoString.h"

#include <chrono>
#include <cstdint>
#include <vector>

// One dated file: folder and name, the date in its name, its size in bytes.
struct CGoLogFileItem {
    CGoString path;
    std::chrono::sys_days date;
    std::uint64_t size = 0;
};

// Adds the files named directory + name + "_" + ... + ".log" or ".mdmp" that
// carry a valid date (yyyymmdd right before the extension, or before a
// two-digit counter "_nn") no later than today. Process-id names, names
// without a date and future dates are left out.
void GoListDatedLogFiles(const CGoString& directory, const CGoString& name, std::chrono::sys_days today,
                         std::vector<CGoLogFileItem>& items);

// Sorts the items newest first and returns the paths to delete: from the
// first file that makes the running size exceed maxSizeMB, or that is at
// least maxAgeDays old, to the end. A limit of 0 is no limit.
std::vector<CGoString> GoSelectLogFilesToDelete(std::vector<CGoLogFileItem>& items, std::chrono::sys_days today,
                                                std::uint32_t maxAgeDays, std::uint32_t maxSizeMB);
