// The files this process has mapped: its program, the libraries and plugins
// it has loaded and the files it maps as data, as /proc/self/maps lists them.
// Windows keeps a loaded image from being written; here the process keeps
// them out of its own writes (ShareLock.h) and its commands pass over them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vmplat {

struct MappedFile {
    // As stat(2) gives them for the file while it is at its path (the
    // list's own device differs on btrfs subvolumes).
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    // As the kernel names it (" (deleted)" after a file that was removed).
    std::string path;
};

// Each mapped file once, in the order of its first mapping; empty when the
// list cannot be read.
std::vector<MappedFile> GetMappedFiles();
// The same from a list in the form of /proc/self/maps (tests read their own).
std::vector<MappedFile> ReadMappedFiles(const std::string& mapsPath);

}  // namespace vmplat
