#include "platform/BlockDevice.h"

#include "platform/GoStdMutex.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <fstream>
#include <string_view>

namespace vmplat {
namespace {

constexpr const char* kSystemUdevData = "/run/udev/data";

CGoStdMutex g_udevMutex;
std::string g_udevData GUARDED_BY(g_udevMutex) = kSystemUdevData;

std::string UdevDataFolder()
{
    CGoScopedLock lock(g_udevMutex);
    return g_udevData;
}

}  // namespace

std::optional<dev_t> BackingBlockDevice(const VolumeInfo& volume)
{
    // Volumes without a device of their own get an anonymous one, major 0.
    if (volume.major != 0) return makedev(volume.major, volume.minor);
    // Whoever mounts a FUSE file system names its source as it likes; one
    // that mounts a block device has it as its own ("fuseblk", above).
    if (volume.fsType == "fuse" || volume.fsType.starts_with("fuse.")) return std::nullopt;
    struct stat source {};
    if (::stat(volume.source.c_str(), &source) != 0 || !S_ISBLK(source.st_mode)) return std::nullopt;
    return source.st_rdev;
}

std::map<std::string, std::string> UdevProperties(dev_t device)
{
    std::map<std::string, std::string> properties;
    std::ifstream data(UdevDataFolder() + "/b" + std::to_string(major(device)) + ":" + std::to_string(minor(device)));
    // A property is a line "E:NAME=value".
    std::string line;
    while (std::getline(data, line)) {
        const std::size_t equals = line.find('=');
        if (line.compare(0, 2, "E:") != 0 || equals == std::string::npos) continue;
        properties.insert_or_assign(line.substr(2, equals - 2), line.substr(equals + 1));
    }
    return properties;
}

UniqueFd OpenBlockDevice(const std::string& path, dev_t number)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat opened {};
    if (fd.Valid() && (::fstat(fd.Get(), &opened) != 0 || !S_ISBLK(opened.st_mode) || opened.st_rdev != number))
        fd.Reset();
    return fd;
}

void SetUdevDataFolderForTest(const std::string& folder)
{
    CGoScopedLock lock(g_udevMutex);
    g_udevData = folder.empty() ? kSystemUdevData : folder;
}

}  // namespace vmplat
