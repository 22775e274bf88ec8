#include "platform/VolumeIdentity.h"

#include "platform/BlockDevice.h"

#include <blkid/blkid.h>
#include <sys/sysmacros.h>

#include <map>
#include <memory>
#include <optional>
#include <type_traits>

namespace vmplat {
namespace {

std::string Identity(const std::string& type, const std::string& uuid)
{
    return uuid.empty() ? std::string() : type + " " + uuid;
}

struct ProbeFree {
    void operator()(blkid_probe probe) const { blkid_free_probe(probe); }
};

// What the superblock on the device tells, read through a descriptor of our
// own, opened only on the very device.
std::string ProbedIdentity(const std::string& path, dev_t device)
{
    const UniqueFd fd = OpenBlockDevice(path, device);
    if (!fd.Valid()) return std::string();
    const std::unique_ptr<std::remove_pointer_t<blkid_probe>, ProbeFree> probe(blkid_new_probe());
    if (!probe || blkid_probe_set_device(probe.get(), fd.Get(), 0, 0) != 0) return std::string();
    blkid_probe_enable_superblocks(probe.get(), 1);
    blkid_probe_set_superblocks_flags(probe.get(), BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID);
    // File systems only: looking for the signatures of RAID and other
    // containers reads the end of the device, at many times the cost.
    blkid_probe_filter_superblocks_usage(probe.get(), BLKID_FLTR_ONLYIN, BLKID_USAGE_FILESYSTEM);
    if (blkid_do_safeprobe(probe.get()) != 0) return std::string();
    const char* type = nullptr;
    const char* uuid = nullptr;
    if (blkid_probe_lookup_value(probe.get(), "TYPE", &type, nullptr) != 0 ||
        blkid_probe_lookup_value(probe.get(), "UUID", &uuid, nullptr) != 0)
        return std::string();
    return Identity(type, uuid);
}

}  // namespace

std::string ReadVolumeIdentity(const VolumeInfo& volume)
{
    const std::optional<dev_t> device = BackingBlockDevice(volume);
    if (!device) return std::string();
    // udev's record needs no right to read the device.
    const std::map<std::string, std::string> udev = UdevProperties(*device);
    const auto uuid = udev.find("ID_FS_UUID");
    const auto type = udev.find("ID_FS_TYPE");
    if (uuid != udev.end() && type != udev.end() && !uuid->second.empty()) return Identity(type->second, uuid->second);
    return ProbedIdentity(volume.source, *device);
}

std::string ReadVolumeIdentity(const std::string& path, std::uint64_t device, std::string* mountPoint)
{
    VolumeInfo volume;
    if (!GetVolumeInfoForPath(path, volume) || makedev(volume.major, volume.minor) != device) return std::string();
    if (mountPoint != nullptr) *mountPoint = volume.mountPoint;
    return ReadVolumeIdentity(volume);
}

}  // namespace vmplat
