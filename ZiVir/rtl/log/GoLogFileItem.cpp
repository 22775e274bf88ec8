#include "ZiVir/rtl/log/GoLogFileItem.h"

#include "platform/DirStream.h"
#include "platform/OpenRegularFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

namespace {

bool AllDigits(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

int Number(std::string_view digits)
{
    int value = 0;
    for (char c : digits) value = value * 10 + (c - '0');
    return value;
}

// The date in a file name "<prefix>...yyyymmdd[_nn].ext"; nothing when the
// extension is not ".log" or ".mdmp" or no valid date sits in its place.
std::optional<std::chrono::sys_days> DateOfName(std::string_view fileName, std::size_t prefixLength)
{
    const std::size_t dot = fileName.rfind('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const std::string_view extension = fileName.substr(dot);
    if (extension != ".log" && extension != ".mdmp") return std::nullopt;

    std::size_t end = dot;
    if (end >= 3 && fileName[end - 3] == '_') end -= 3;  // a two-digit counter, as crash dumps carry
    if (end < prefixLength + 8) return std::nullopt;     // the date must follow "<name>_"
    const std::string_view digits = fileName.substr(end - 8, 8);
    if (!AllDigits(digits)) return std::nullopt;

    const std::chrono::year_month_day date{std::chrono::year{Number(digits.substr(0, 4))},
                                           std::chrono::month{static_cast<unsigned>(Number(digits.substr(4, 2)))},
                                           std::chrono::day{static_cast<unsigned>(Number(digits.substr(6, 2)))}};
    if (!date.ok()) return std::nullopt;
    return std::chrono::sys_days{date};
}

}  // namespace

void GoListDatedLogFiles(const CGoString& directory, const CGoString& name, std::chrono::sys_days today,
                         std::vector<CGoLogFileItem>& items)
{
    if (name.empty()) return;  // nothing configured: never sweep the working folder

    // The pattern is directory + name + "_*", the directory given with its
    // trailing separator; split it where a folder listing needs it.
    const std::string pattern = directory + name + "_";
    const std::size_t slash = pattern.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : pattern.substr(0, slash + 1);
    const std::string prefix = slash == std::string::npos ? pattern : pattern.substr(slash + 1);

    // Reached without links, as the log itself is: a link on the way, put on
    // the device, would have dated files elsewhere deleted. The items keep
    // the folder so reached, and the deletion goes through it.
    vmplat::UniqueFd reached;
    if (vmplat::OpenFolderWithoutLinks(folder.empty() ? "." : folder, false, 0, reached) != ERROR_SUCCESS) return;
    const vmplat::DirPtr dir =
        vmplat::OpenDirStream(vmplat::UniqueFd(::openat(reached.Get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)));
    if (!dir) return;
    const auto listed = std::make_shared<const vmplat::UniqueFd>(reached.Release());
    while (const dirent* entry = readdir(dir.get())) {
        const std::string_view fileName(entry->d_name);
        if (fileName.substr(0, prefix.size()) != prefix) continue;
        const std::optional<std::chrono::sys_days> date = DateOfName(fileName, prefix.size());
        if (!date || *date > today) continue;  // a future date cannot be aged: leave it alone

        // The entry itself: a link at a dated name is no log file, and what
        // it points to is not counted.
        struct stat info {};
        if (::fstatat(listed->Get(), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        CGoLogFileItem item;
        item.folder = listed;
        item.name = std::string(fileName);
        item.path = folder + item.name;
        item.date = *date;
        item.size = static_cast<std::uint64_t>(info.st_size);
        items.push_back(std::move(item));
    }
}

std::vector<CGoLogFileItem> GoSelectLogFilesToDelete(std::vector<CGoLogFileItem>& items, std::chrono::sys_days today,
                                                     std::uint32_t maxAgeDays, std::uint32_t maxSizeMB)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const CGoLogFileItem& a, const CGoLogFileItem& b) { return a.date > b.date; });

    const std::uint64_t maxBytes = static_cast<std::uint64_t>(maxSizeMB) << 20;
    std::uint64_t total = 0;
    bool condemned = false;
    std::vector<CGoLogFileItem> doomed;
    for (const CGoLogFileItem& item : items) {
        if (!condemned && maxSizeMB != 0) {
            total += item.size;
            condemned = total > maxBytes;
        }
        if (!condemned && maxAgeDays != 0)
            condemned = static_cast<std::int64_t>((today - item.date).count()) >= static_cast<std::int64_t>(maxAgeDays);
        if (condemned) doomed.push_back(item);
    }
    return doomed;
}
