#include "platform/MappedFiles.h"

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <utility>

namespace vmplat {

std::vector<MappedFile> GetMappedFiles() { return ReadMappedFiles("/proc/self/maps"); }

std::vector<MappedFile> ReadMappedFiles(const std::string& mapsPath)
{
    std::vector<MappedFile> files;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    // A line is "start-end perms offset major:minor inode path"; anonymous
    // mappings have inode 0.
    std::ifstream maps(mapsPath);
    std::string line;
    while (std::getline(maps, line)) {
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) != 3 || inode == 0) continue;
        std::uint64_t device = makedev(major, minor);
        const std::size_t start = line.find('/');
        const std::string path = start == std::string::npos ? std::string() : line.substr(start);
        // The list gives the file system's own device, which is not what
        // stat gives on a btrfs subvolume (or any file system with devices
        // of its own per subvolume); the file at the path, when it still is
        // the mapped one, tells the device stat gives.
        struct stat info {};
        if (!path.empty() && ::stat(path.c_str(), &info) == 0 && info.st_ino == inode) device = info.st_dev;
        if (!seen.emplace(device, inode).second) continue;
        files.push_back({device, inode, path});
    }
    return files;
}

}  // namespace vmplat
