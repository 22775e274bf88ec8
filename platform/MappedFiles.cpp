#include "platform/MappedFiles.h"

#include <sys/sysmacros.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <utility>

namespace vmplat {

std::vector<MappedFile> GetMappedFiles()
{
    std::vector<MappedFile> files;
    std::set<std::pair<std::uint64_t, std::uint64_t>> seen;
    // A line is "start-end perms offset major:minor inode path"; anonymous
    // mappings have inode 0.
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        unsigned int major = 0;
        unsigned int minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(line.c_str(), "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) != 3 || inode == 0) continue;
        const std::uint64_t device = makedev(major, minor);
        if (!seen.emplace(device, inode).second) continue;
        const std::size_t path = line.find('/');
        files.push_back({device, inode, path == std::string::npos ? std::string() : line.substr(path)});
    }
    return files;
}

}  // namespace vmplat
