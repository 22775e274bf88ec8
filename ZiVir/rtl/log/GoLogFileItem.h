// The dated log files that the logger's clean-up finds and condemns.
#pragma once

#include "ZiVir/rtl/text/GoString.h"
#include "platform/FileDescriptor.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

// One dated file: the folder it was listed in (the descriptor of the folder
// as the listing reached it, so a link put in the folder's place later leads
// nowhere), its name there, folder and name as text for the log, the date in
// its name, its size in bytes.
struct CGoLogFileItem {
    std::shared_ptr<const vmplat::UniqueFd> folder;
    CGoString name;
    CGoString path;
    std::chrono::sys_days date;
    std::uint64_t size = 0;
};

// Adds the files named directory + name + "_" + ... + ".log" or ".mdmp" that
// carry a valid date (yyyymmdd right before the extension, or before a
// two-digit counter "_nn") no later than today and are regular files at
// their own name. Process-id names, names without a date, future dates and
// links (never followed, never measured) are left out.
void GoListDatedLogFiles(const CGoString& directory, const CGoString& name, std::chrono::sys_days today,
                         std::vector<CGoLogFileItem>& items);

// Sorts the items newest first and returns those to delete: from the first
// file that makes the running size exceed maxSizeMB, or that is at least
// maxAgeDays old, to the end. A limit of 0 is no limit.
std::vector<CGoLogFileItem> GoSelectLogFilesToDelete(std::vector<CGoLogFileItem>& items, std::chrono::sys_days today,
                                                     std::uint32_t maxAgeDays, std::uint32_t maxSizeMB);
