#include "platform/FileNumbers.h"

#include "platform/BlockDevice.h"
#include "platform/FileDescriptor.h"
#include "platform/Volume.h"

#include <linux/magic.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <array>
#include <map>
#include <optional>
#include <string_view>

namespace {

// The kernel's exFAT driver; older headers lack its magic.
constexpr unsigned long kExfatMagic = 0x2011BAB0UL;

// The steps of the modification times the two families keep; 0 for none.
constexpr std::int64_t kFatStep = 2'000'000'000;
constexpr std::int64_t kExfatStep = 10'000'000;

std::int64_t StepOfTypeName(std::string_view name)
{
    for (std::string_view fat : {"vfat", "msdos", "fat", "fusefat"}) {
        if (name == fat) return kFatStep;
    }
    return name == "exfat" || name == "exfat-fuse" ? kExfatStep : 0;
}

// The boot sector's own name, where the device may be read.
std::int64_t BootSectorStep(const std::string& device, dev_t number)
{
    const vmplat::UniqueFd fd = vmplat::OpenBlockDevice(device, number);
    if (!fd.Valid()) return 0;
    std::array<char, 512> sector{};
    if (::pread(fd.Get(), sector.data(), sector.size(), 0) != static_cast<ssize_t>(sector.size())) return 0;
    const std::string_view text(sector.data(), sector.size());
    if (text.substr(3, 8) == "EXFAT   ") return kExfatStep;
    if (static_cast<unsigned char>(sector[510]) != 0x55 || static_cast<unsigned char>(sector[511]) != 0xAA) return 0;
    return text.substr(54, 5) == "FAT12" || text.substr(54, 5) == "FAT16" || text.substr(82, 5) == "FAT32" ? kFatStep
                                                                                                           : 0;
}

// A FUSE mount names its driver in its type ("fuse.fusefat"); one on a
// block device may name none ("fuseblk"), and then the device tells.
std::int64_t FuseMountStep(const std::string& path)
{
    vmplat::VolumeInfo volume;
    if (!vmplat::GetVolumeInfoForPath(path, volume)) return 0;
    const std::size_t dot = volume.fsType.find('.');
    if (dot != std::string::npos) return StepOfTypeName(std::string_view(volume.fsType).substr(dot + 1));
    if (volume.fsType != "fuseblk") return 0;
    const std::optional<dev_t> device = vmplat::BackingBlockDevice(volume);
    if (!device) return 0;
    // What udev found on the block device, as every desktop has it.
    const std::map<std::string, std::string> udev = vmplat::UdevProperties(*device);
    const auto type = udev.find("ID_FS_TYPE");
    const std::int64_t step = type != udev.end() ? StepOfTypeName(type->second) : 0;
    return step != 0 ? step : BootSectorStep(volume.source, *device);
}

}  // namespace

namespace vmplat {

bool RenumbersFiles(const std::string& path) { return RenumberedTimeStep(path) != 0; }

std::int64_t RenumberedTimeStep(const std::string& path) { return AskRenumberedTimeStep(path).value_or(0); }

std::optional<std::int64_t> AskRenumberedTimeStep(const std::string& path)
{
    struct statfs info {};
    if (::statfs(path.c_str(), &info) != 0) return std::nullopt;
    const auto type = static_cast<unsigned long>(info.f_type);
    if (type == MSDOS_SUPER_MAGIC) return kFatStep;
    if (type == kExfatMagic) return kExfatStep;
    return type == FUSE_SUPER_MAGIC ? FuseMountStep(path) : 0;
}

bool RenumbersFolders(const std::string& path)
{
    struct statfs info {};
    return ::statfs(path.c_str(), &info) == 0 && static_cast<unsigned long>(info.f_type) == OVERLAYFS_SUPER_MAGIC;
}

}  // namespace vmplat
