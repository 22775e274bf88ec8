#include "VaultionproMobile/files/VmItemPath.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmMountPoint.h"
#include "platform/FileNumbers.h"

#include <QString>

#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <vector>

namespace {

bool IsAscii(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::vector<std::string_view> NamesOf(std::string_view path)
{
    std::vector<std::string_view> names;
    for (std::size_t start = 0; start < path.size();) {
        const std::size_t end = std::min(path.find('/', start), path.size());
        if (end > start) names.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// In the C locale, which the program keeps, ASCII letters alone: every
// device that ignores case takes these for one.
bool SameIgnoringAsciiCase(std::string_view one, std::string_view other)
{
    return one.size() == other.size() && ::strncasecmp(one.data(), other.data(), one.size()) == 0;
}

// The name as Qt folds case, code point by code point (simple case folding,
// as QString's comparison ignoring case does).
std::string FoldedName(std::string_view name)
{
    if (IsAscii(name)) {
        std::string folded(name);
        for (char& c : folded) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return folded;
    }
    return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())).toCaseFolded().toStdString();
}

// Whether a device that ignores case could take the names for one. Letters
// beyond ASCII fold as Qt folds them, which takes more for one than any
// device's table; most names have none.
bool MayBeOneName(std::string_view one, std::string_view other)
{
    if (SameIgnoringAsciiCase(one, other)) return true;
    if (IsAscii(one) && IsAscii(other)) return false;
    return FoldedName(one) == FoldedName(other);
}

}  // namespace

std::optional<bool> VmIsOtherSpellingOf(const std::string& folder, const std::string& own, const std::string& other)
{
    std::vector<VmFolderEntry> entries;
    if (!VmListFolder(folder, entries, VmListDetail::KindsOnly)) return std::nullopt;
    bool ownSeen = false;
    for (const VmFolderEntry& entry : entries) {
        if (entry.name == other) return false;
        if (!MayBeOneName(entry.name, other)) continue;
        if (entry.name != own) return false;
        ownSeen = true;
    }
    if (!ownSeen) return false;
    // The device finds its entry under the other spelling only where it
    // compares the two as one name.
    struct stat found {};
    if (::lstat(VmJoinPath(folder, other).c_str(), &found) == 0) return true;
    if (errno == ENOENT) return false;
    return std::nullopt;
}

std::string VmFoldedPath(std::string_view path)
{
    std::string folded;
    for (const std::string_view name : NamesOf(path)) {
        folded += '/';
        folded += FoldedName(name);
    }
    return folded;
}

CVmItemPath::CVmItemPath(std::string path, std::string formerPath)
    : m_path(VmTrimSeparators(path)), m_formerPath(std::move(formerPath))
{}

const CVmItemPath::Device& CVmItemPath::DeviceOf() const
{
    if (!m_device) {
        // Asked of the folder: statfs would follow a link at the path.
        m_device = Device{vmplat::RenumbersFiles(VmParentOf(m_path)), VmMountPointOf(m_path)};
    }
    return *m_device;
}

bool CVmItemPath::Names(const std::string& recorded) const
{
    if (!m_formerPath.empty() && VmIsAtOrBelow(recorded, m_formerPath)) return false;
    if (VmIsAtOrBelow(recorded, m_path)) return true;
    if (!IsSpelledOtherwise(recorded)) return false;
    // Above the device's mount point, names are another device's.
    const Device& device = DeviceOf();
    return device.ignoresCase && !device.mountPoint.empty() && VmIsAtOrBelow(recorded, device.mountPoint) &&
           DeviceTakesForItsOwn(recorded);
}

bool CVmItemPath::IsSpelledOtherwise(const std::string& recorded) const
{
    // Most paths are ASCII: compared as they are, without taking them apart.
    if (IsAscii(m_path) && IsAscii(recorded)) {
        return recorded.size() >= m_path.size() && ::strncasecmp(recorded.data(), m_path.data(), m_path.size()) == 0 &&
               (recorded.size() == m_path.size() || recorded[m_path.size()] == '/');
    }
    const std::vector<std::string_view> item = NamesOf(m_path);
    const std::vector<std::string_view> names = NamesOf(recorded);
    return names.size() >= item.size() && std::equal(item.begin(), item.end(), names.begin(), MayBeOneName);
}

bool CVmItemPath::DeviceTakesForItsOwn(const std::string& recorded) const
{
    const std::vector<std::string_view> item = NamesOf(m_path);
    const std::vector<std::string_view> names = NamesOf(recorded);
    if (names.size() < item.size()) return false;
    for (std::size_t depth = 0; depth < item.size(); ++depth) {
        if (names[depth] == item[depth]) continue;
        const auto key = std::pair(depth, std::string(names[depth]));
        auto answer = m_answers.find(key);
        if (answer == m_answers.end()) {
            // The item's own folder at that depth, as the item's path spells
            // it: the item is there.
            const std::string folder(m_path.data(), static_cast<std::size_t>(item[depth].data() - m_path.data()));
            const std::string own(item[depth]);
            const bool same =
                VmIsOtherSpellingOf(folder, own, key.second).value_or(SameIgnoringAsciiCase(item[depth], names[depth]));
            answer = m_answers.emplace(key, same).first;
        }
        if (!answer->second) return false;
    }
    return true;
}
