#include "platform/Volume.h"

#include "platform/GoStdMutex.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace vmplat {
namespace {

constexpr const char* kSystemSysfsRoot = "/sys";
constexpr const char* kSystemMountinfo = "/proc/self/mountinfo";

// The block major number of SCSI optical drives. An optical disc counts as
// a CD drive, not as removable storage, although sysfs marks it removable.
constexpr unsigned kScsiCdromMajor = 11;

struct SysRoots {
    std::string sysfs = kSystemSysfsRoot;
    std::string mountinfo = kSystemMountinfo;
};

CGoStdMutex g_rootsMutex;
SysRoots g_roots GUARDED_BY(g_rootsMutex);
std::atomic<DWORD> g_sectorOverride{0};

SysRoots CurrentRoots()
{
    CGoScopedLock lock(g_rootsMutex);
    return g_roots;
}

bool IsValidSectorSize(unsigned long long bytes)
{
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

// A whole decimal number and nothing else.
std::optional<unsigned long long> ParseNumber(std::string_view text)
{
    unsigned long long value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return value;
}

std::optional<std::string> ReadTrimmedFile(const fs::path& file)
{
    std::ifstream in(file);
    if (!in) return std::nullopt;
    std::string text;
    std::getline(in, text);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.pop_back();
    return text;
}

// The mount table escapes space, tab, newline and backslash as \ooo.
std::string UnescapeMountField(std::string_view field)
{
    std::string out;
    out.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            const std::string_view digits = field.substr(i + 1, 3);
            if (digits.find_first_not_of("01234567") == std::string_view::npos) {
                out.push_back(
                    static_cast<char>(((digits[0] - '0') << 6) | ((digits[1] - '0') << 3) | (digits[2] - '0')));
                i += 3;
                continue;
            }
        }
        out.push_back(field[i]);
    }
    return out;
}

std::vector<std::string_view> SplitFields(std::string_view line)
{
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        const std::size_t start = line.find_first_not_of(' ', pos);
        if (start == std::string_view::npos) break;
        const std::size_t end = line.find(' ', start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        pos = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

// One line of /proc/self/mountinfo:
//   id parent major:minor root mountpoint options [optional...] - fstype source superoptions
std::optional<VolumeInfo> ParseMountLine(std::string_view line)
{
    const std::vector<std::string_view> f = SplitFields(line);
    if (f.size() < 6) return std::nullopt;
    std::size_t sep = 6;
    while (sep < f.size() && f[sep] != "-") ++sep;
    if (sep + 2 >= f.size()) return std::nullopt;

    const std::string_view dev = f[2];
    const std::size_t colon = dev.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    const auto major = ParseNumber(dev.substr(0, colon));
    const auto minor = ParseNumber(dev.substr(colon + 1));
    if (!major || !minor) return std::nullopt;

    VolumeInfo info;
    info.mountPoint = UnescapeMountField(f[4]);
    info.fsType = UnescapeMountField(f[sep + 1]);
    info.source = UnescapeMountField(f[sep + 2]);
    info.major = static_cast<unsigned>(*major);
    info.minor = static_cast<unsigned>(*minor);
    return info;
}

// Does the mount point hold the path? Whole components only: /data does not
// hold /database.
bool MountHolds(const std::string& mountPoint, const std::string& path)
{
    if (mountPoint == "/") return !path.empty() && path.front() == '/';
    return path.compare(0, mountPoint.size(), mountPoint) == 0 &&
           (path.size() == mountPoint.size() || path[mountPoint.size()] == '/');
}

std::string WithoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The path as the mount table names it: symbolic links in its existing part
// followed, the rest (a file about to be created) normalised as written.
std::optional<std::string> ResolvePath(const std::string& path)
{
    if (path.empty()) return std::nullopt;
    std::error_code ec;
    fs::path absolute = fs::absolute(fs::path(path), ec);
    if (ec) return std::nullopt;
    const fs::path resolved = fs::weakly_canonical(absolute, ec);
    if (ec) return std::nullopt;
    return WithoutTrailingSeparators(resolved.lexically_normal().string());
}

// The sysfs folder of the whole device (a partition's parent) that backs the
// volume, if it has one.
std::optional<fs::path> WholeDeviceDir(const std::string& sysfsRoot, const VolumeInfo& volume)
{
    const fs::path link =
        fs::path(sysfsRoot) / "dev" / "block" / (std::to_string(volume.major) + ":" + std::to_string(volume.minor));
    std::error_code ec;
    fs::path dir = fs::canonical(link, ec);
    if (ec) return std::nullopt;
    if (fs::exists(dir / "partition", ec)) dir = dir.parent_path();
    return dir;
}

// True when the component name is the prefix followed by digits only.
bool IsNumbered(std::string_view name, std::string_view prefix)
{
    return name.size() > prefix.size() && name.starts_with(prefix) &&
           name.find_first_not_of("0123456789", prefix.size()) == std::string_view::npos;
}

// MMC hosts carry SD cards and MMC devices alike; the card's "type" tells.
StorageBus MmcCardBus(const fs::path& card)
{
    return ReadTrimmedFile(card / "type") == std::optional<std::string>("MMC") ? StorageBus::Mmc : StorageBus::Sd;
}

// The first component of the device's sysfs path that names a bus: USB root
// hubs ("usb2"), FireWire nodes ("fw1", "firewire"), MMC/SD hosts and cards
// ("mmc_host", "mmc0:aaaa"), libata ports ("ata3") and NVMe controllers.
StorageBus BusOfDevicePath(const fs::path& root, const fs::path& device)
{
    fs::path walked = root;
    bool mmcHost = false;
    for (const fs::path& component : device.lexically_relative(root)) {
        walked /= component;
        const std::string& name = component.native();
        if (IsNumbered(name, "usb")) return StorageBus::Usb;
        if (name == "firewire" || (name.starts_with("fw") && name.size() > 2 && name[2] >= '0' && name[2] <= '9'))
            return StorageBus::FireWire;
        if (name.starts_with("mmc") && name.find(':') != std::string::npos) return MmcCardBus(walked);
        if (name == "mmc_host" || IsNumbered(name, "mmc")) mmcHost = true;
        if (IsNumbered(name, "ata")) return StorageBus::Ata;
        if (name == "nvme") return StorageBus::Nvme;
    }
    return mmcHost ? StorageBus::Mmc : StorageBus::Unknown;
}

// The mount id the kernel tells in place of the one that may be given again
// (Linux 6.8); older headers lack it.
constexpr unsigned kStatxMountIdUnique = 0x4000U;

// The mount id statx told, which the kernel writes right after the device
// numbers and which older C libraries name only as padding.
std::uint64_t MountIdOf(const struct statx& info)
{
    constexpr std::size_t kAt = offsetof(struct statx, stx_dev_minor) + sizeof info.stx_dev_minor;
    static_assert(kAt + sizeof(std::uint64_t) <= sizeof(struct statx));
    std::uint64_t mount = 0;
    std::memcpy(&mount, reinterpret_cast<const char*>(&info) + kAt, sizeof mount);
    return mount;
}

// The disk sequence number of the block device; a partition has its disk's.
// 0 for a device of no disk (a volume's anonymous device) and where the
// kernel tells none.
std::uint64_t DiskSequenceOf(unsigned major, unsigned minor)
{
    if (major == 0) return 0;
    const fs::path device =
        fs::path(CurrentRoots().sysfs) / "dev" / "block" / (std::to_string(major) + ":" + std::to_string(minor));
    for (const fs::path& file : {device / "diskseq", device / ".." / "diskseq"}) {
        const std::optional<std::string> text = ReadTrimmedFile(file);
        if (const auto value = text ? ParseNumber(*text) : std::nullopt) return *value;
    }
    return 0;
}

// The nearest part of the path still there, its state in `info` where it is
// reached (LookUpVolume).
VolumeLookUp NearestPart(const std::string& path, struct statx& info)
{
    for (std::string part = WithoutTrailingSeparators(path); !part.empty();) {
        // Asked of the driver itself: a FUSE driver's kernel side answers
        // from its cache for a while after the driver ended.
        if (::statx(AT_FDCWD, part.c_str(), AT_STATX_FORCE_SYNC, STATX_INO | STATX_MNT_ID | kStatxMountIdUnique,
                    &info) == 0)
            return VolumeLookUp::Reached;
        if (errno == ENOTCONN || errno == ENODEV || errno == ENXIO || errno == EIO) return VolumeLookUp::Gone;
        if (errno != ENOENT && errno != ENOTDIR) return VolumeLookUp::Untold;
        if (part == "/") return VolumeLookUp::Untold;
        const std::size_t slash = part.find_last_of('/');
        if (slash == std::string::npos) return VolumeLookUp::Untold;
        part = slash == 0 ? "/" : part.substr(0, slash);
    }
    return VolumeLookUp::Untold;
}

std::optional<DWORD> SectorSizeFromEnvironment()
{
    const char* text = std::getenv("VM_SECTOR_SIZE");
    if (!text) return std::nullopt;
    const auto value = ParseNumber(text);
    if (!value || !IsValidSectorSize(*value)) return std::nullopt;
    return static_cast<DWORD>(*value);
}

}  // namespace

bool GetVolumeInfoForPath(const std::string& path, VolumeInfo& info)
{
    const std::optional<std::string> resolved = ResolvePath(path);
    if (!resolved) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }

    errno = 0;
    std::ifstream table(CurrentRoots().mountinfo);
    if (!table) {
        SetLastErrorFromErrno(errno != 0 ? errno : ENOENT);
        return false;
    }

    // The longest mount point wins; of equal ones the later mount, which
    // hides the earlier.
    std::optional<VolumeInfo> best;
    std::string line;
    while (std::getline(table, line)) {
        std::optional<VolumeInfo> mount = ParseMountLine(line);
        if (!mount || !MountHolds(mount->mountPoint, *resolved)) continue;
        if (!best || mount->mountPoint.size() >= best->mountPoint.size()) best = std::move(mount);
    }
    if (!best) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    info = std::move(*best);
    return true;
}

bool IsMountPoint(const std::string& path)
{
    VolumeInfo volume;
    return GetVolumeInfoForPath(path, volume) && ResolvePath(path) == volume.mountPoint;
}

VolumeLookUp LookUpVolume(const std::string& path, VolumeReached& reached)
{
    struct statx info {};
    const VolumeLookUp found = NearestPart(path, info);
    if (found != VolumeLookUp::Reached) return found;
    reached.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    reached.mount = (info.stx_mask & (STATX_MNT_ID | kStatxMountIdUnique)) != 0 ? MountIdOf(info) : 0;
    reached.disk = DiskSequenceOf(info.stx_dev_major, info.stx_dev_minor);
    return found;
}

bool LiesOnVolume(const std::string& path, std::uint64_t device, const VolumeReached& volume)
{
    if (device == volume.device) return true;
    struct statx info {};
    if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_MNT_ID | kStatxMountIdUnique, &info) !=
            0 ||
        makedev(info.stx_dev_major, info.stx_dev_minor) != device)
        return false;
    const bool told = (info.stx_mask & (STATX_MNT_ID | kStatxMountIdUnique)) != 0;
    return told && volume.mount != 0 && MountIdOf(info) == volume.mount;
}

DWORD GetSectorSizeForPath(const std::string& path)
{
    if (const DWORD forced = g_sectorOverride.load()) return forced;
    if (const auto fromEnvironment = SectorSizeFromEnvironment()) return *fromEnvironment;

    VolumeInfo volume;
    if (!GetVolumeInfoForPath(path, volume)) return kDefaultSectorSize;
    const auto device = WholeDeviceDir(CurrentRoots().sysfs, volume);
    if (!device) return kDefaultSectorSize;
    const auto text = ReadTrimmedFile(*device / "queue" / "logical_block_size");
    const auto value = text ? ParseNumber(*text) : std::nullopt;
    return value && IsValidSectorSize(*value) ? static_cast<DWORD>(*value) : kDefaultSectorSize;
}

bool GetVolumeDevice(const std::string& path, VolumeDevice& device)
{
    VolumeInfo volume;
    if (!GetVolumeInfoForPath(path, volume)) return false;
    const std::string sysfsRoot = CurrentRoots().sysfs;
    const auto dir = WholeDeviceDir(sysfsRoot, volume);
    if (!dir) {
        SetLastError(ERROR_NOT_SUPPORTED);  // remote shares and virtual file systems
        return false;
    }
    std::error_code ec;
    const fs::path root = fs::canonical(sysfsRoot, ec);
    device.removableMedia = ReadTrimmedFile(*dir / "removable") == std::optional<std::string>("1");
    device.optical = volume.major == kScsiCdromMajor;
    device.bus = ec ? StorageBus::Unknown : BusOfDevicePath(root, *dir);
    return true;
}

bool IsRemoteFileSystem(std::string_view fsType)
{
    static constexpr std::string_view kRemote[] = {"nfs",           "nfs4", "cifs", "smb3",   "smbfs", "ncpfs",
                                                   "afs",           "9p",   "ceph", "lustre", "davfs", "fuse.sshfs",
                                                   "fuse.glusterfs"};
    for (const std::string_view remote : kRemote) {
        if (fsType == remote) return true;
    }
    return false;
}

bool IsRemovableVolume(const std::string& path)
{
    VolumeDevice device;
    return GetVolumeDevice(path, device) && IsRemovableDevice(device);
}

bool IsRemovableDevice(const VolumeDevice& device)
{
    if (device.optical) return false;
    switch (device.bus) {
    case StorageBus::Usb:
    case StorageBus::FireWire:
    case StorageBus::Sd:
    case StorageBus::Mmc: return true;
    default: return device.removableMedia;
    }
}

bool SetSectorSizeOverride(DWORD bytes)
{
    if (bytes != 0 && !IsValidSectorSize(bytes)) return false;
    g_sectorOverride.store(bytes);
    return true;
}

void SetSysRootsForTest(const std::string& sysfsRoot, const std::string& mountinfoPath)
{
    CGoScopedLock lock(g_rootsMutex);
    g_roots.sysfs = sysfsRoot.empty() ? kSystemSysfsRoot : sysfsRoot;
    g_roots.mountinfo = mountinfoPath.empty() ? kSystemMountinfo : mountinfoPath;
}

}  // namespace vmplat
