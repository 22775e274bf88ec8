#include "VaultionproMobile/files/VmItemPath.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmMountPoint.h"
#include "platform/FileNumbers.h"

#include <QString>

#include <strings.h>

#include <algorithm>
#include <string_view>
#include <utility>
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

bool SameIgnoringCase(std::string_view one, std::string_view other)
{
    // In the C locale, which the program keeps, ASCII letters alone.
    if (one.size() == other.size() && ::strncasecmp(one.data(), other.data(), one.size()) == 0) return true;
    // Letters beyond ASCII fold as Qt folds them; most names have none.
    if (IsAscii(one) && IsAscii(other)) return false;
    return QString::fromUtf8(one.data(), static_cast<qsizetype>(one.size()))
               .compare(QString::fromUtf8(other.data(), static_cast<qsizetype>(other.size())), Qt::CaseInsensitive) ==
           0;
}

}  // namespace

bool VmSameNameIgnoringCase(const std::string& one, const std::string& other) { return SameIgnoringCase(one, other); }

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
    return device.ignoresCase && !device.mountPoint.empty() && VmIsAtOrBelow(recorded, device.mountPoint);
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
    return names.size() >= item.size() && std::equal(item.begin(), item.end(), names.begin(), SameIgnoringCase);
}
