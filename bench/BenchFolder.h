// Where the benchmarks that touch files put them: $VM_BENCH_DIR, else the
// folder that holds the program. It must lie on the device being measured,
// so a folder in memory (tmpfs, ramfs, where a flush costs nothing) is
// refused; the label names the file system and its device.
#pragma once

#include "platform/Volume.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace vmbench {

inline std::filesystem::path BenchFolder()
{
    const char* dir = std::getenv("VM_BENCH_DIR");
    if (dir != nullptr && *dir != '\0') return dir;
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::current_path() : self.parent_path();
}

// The path of a file in the bench folder, or empty (the state skipped) when
// the folder is not on a disk. Labels the state with the file system.
inline std::string BenchPath(benchmark::State& state, const char* name)
{
    const std::string path = (BenchFolder() / name).string();
    vmplat::VolumeInfo volume;
    if (!vmplat::GetVolumeInfoForPath(path, volume)) {
        state.SkipWithError("cannot find the bench folder's file system");
        return {};
    }
    if (volume.fsType == "tmpfs" || volume.fsType == "ramfs") {
        state.SkipWithError("the bench folder is in memory; set VM_BENCH_DIR to a folder on a disk");
        return {};
    }
    state.SetLabel(volume.fsType + " on " + volume.source);
    return path;
}

}  // namespace vmbench
