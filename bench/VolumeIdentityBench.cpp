// What telling a stick by its file system costs an action:
// - ReadVolumeIdentity: the identity of a mounted file system, read of its
//   superblock (ext4, and exFAT over FUSE, each on a loop device of its own,
//   read as root), or of what udev recorded for its block device (a record
//   in a folder of the benchmark's, as /run/udev/data holds one).
// - NoteFirstMet: an action meeting a stick's folder for the first time: the
//   folder's mount looked up in the mount table, the identity read, the
//   folder recorded; each iteration a new action.
// - NoteMetAgain and IsGone: what an action pays for each file of a stick it
//   met before, noting the file's folder and asking whether its device is
//   still there (the file handler does both for every file).
// The sticks need root, loop devices, mkfs.ext4, mkfs.exfat and
// mount.exfat-fuse; without them the benchmarks say so and skip.
#include "VaultionproMobile/files/VmDevicesMet.h"
#include "platform/BlockDevice.h"
#include "platform/VolumeIdentity.h"
#include "tests/support/TestLoopExt4Folder.h"

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

// A stick of the layout mounted in a folder of its own, the calling thread
// in its mount's namespace while it lives.
class BenchStick {
public:
    explicit BenchStick(const vmtest::LoopFileSystemLayout& layout)
    {
        char pattern[] = "/tmp/vmidentity-bench-XXXXXX";
        if (::mkdtemp(pattern) == nullptr) return;
        m_folder = pattern;
        const std::string mountPoint = m_folder + "/stick";
        if (::mkdir(mountPoint.c_str(), 0755) != 0) return;
        m_stick = std::make_unique<vmtest::LoopExt4Folder>(m_folder + "/stick.img", mountPoint, layout);
        if (!m_stick->Ready()) return;
        m_inside = std::make_unique<vmtest::LoopExt4Folder::ThreadInside>(*m_stick);
        if (!m_inside->Entered()) return;
        m_docs = mountPoint + "/Docs";
        if (::mkdir(m_docs.c_str(), 0755) != 0) m_docs.clear();
    }
    ~BenchStick()
    {
        m_inside.reset();
        m_stick.reset();
        std::error_code error;
        if (!m_folder.empty()) std::filesystem::remove_all(m_folder, error);
    }
    BenchStick(const BenchStick&) = delete;
    BenchStick& operator=(const BenchStick&) = delete;

    // A folder on the stick; empty where it could not be mounted.
    const std::string& Docs() const { return m_docs; }
    const std::string& Scratch() const { return m_folder; }
    std::string Why() const { return m_stick ? m_stick->Reason() : "no scratch folder"; }

private:
    std::string m_folder;
    std::string m_docs;
    std::unique_ptr<vmtest::LoopExt4Folder> m_stick;
    std::unique_ptr<vmtest::LoopExt4Folder::ThreadInside> m_inside;
};

const vmtest::LoopFileSystemLayout& LayoutOf(const benchmark::State& state)
{
    return state.range(0) == 0 ? vmtest::kExt4SmallInodes : vmtest::kExfatOverFuse;
}

void ReadVolumeIdentity(benchmark::State& state)
{
    const BenchStick stick(LayoutOf(state));
    if (stick.Docs().empty()) return state.SkipWithError(("no stick: " + stick.Why()).c_str());
    vmplat::VolumeInfo volume;
    if (!vmplat::GetVolumeInfoForPath(stick.Docs(), volume)) return state.SkipWithError("no volume");
    const bool fromUdev = state.range(1) != 0;
    if (fromUdev) {
        const std::string udev = stick.Scratch() + "/udev";
        ::mkdir(udev.c_str(), 0755);
        std::ofstream(udev + "/b" + std::to_string(volume.major) + ":" + std::to_string(volume.minor))
            << "S:disk/by-uuid/x\nE:ID_FS_TYPE=ext4\nE:ID_FS_UUID=0b5c7e2a-41d3-4f6e-9a8b-5c2d1e0f3a47\n";
        vmplat::SetUdevDataFolderForTest(udev);
    }
    state.SetLabel(volume.fsType + (fromUdev ? ", udev's record" : ", the superblock"));
    for (auto _ : state) benchmark::DoNotOptimize(vmplat::ReadVolumeIdentity(volume));
    vmplat::SetUdevDataFolderForTest("");
}

void NoteFirstMet(benchmark::State& state)
{
    const BenchStick stick(LayoutOf(state));
    if (stick.Docs().empty()) return state.SkipWithError(("no stick: " + stick.Why()).c_str());
    struct stat folder {};
    if (::stat(stick.Docs().c_str(), &folder) != 0) return state.SkipWithError("no folder");
    for (auto _ : state) {
        CVmDevicesMet devices;
        devices.Note(stick.Docs(), folder.st_dev);
        benchmark::DoNotOptimize(devices);
    }
}

// The stick's folder met once by the action; false (the state skipped)
// where there is no stick.
bool MetOnce(benchmark::State& state, const BenchStick& stick, CVmDevicesMet& devices, struct stat& folder)
{
    if (stick.Docs().empty() || ::stat(stick.Docs().c_str(), &folder) != 0) {
        state.SkipWithError(("no stick: " + stick.Why()).c_str());
        return false;
    }
    devices.Note(stick.Docs(), folder.st_dev);
    return true;
}

void NoteMetAgain(benchmark::State& state)
{
    const BenchStick stick(LayoutOf(state));
    CVmDevicesMet devices;
    struct stat folder {};
    if (!MetOnce(state, stick, devices, folder)) return;
    for (auto _ : state) devices.Note(stick.Docs(), folder.st_dev);
}

void IsGone(benchmark::State& state)
{
    const BenchStick stick(LayoutOf(state));
    CVmDevicesMet devices;
    struct stat folder {};
    if (!MetOnce(state, stick, devices, folder)) return;
    const std::string file = stick.Docs() + "/letter.txt";
    for (auto _ : state) benchmark::DoNotOptimize(devices.IsGone(file));
}

}  // namespace

BENCHMARK(ReadVolumeIdentity)->ArgNames({"exfat", "udev"})->Args({0, 0})->Args({0, 1})->Args({1, 0});
BENCHMARK(NoteFirstMet)->ArgName("exfat")->Arg(0)->Arg(1);
BENCHMARK(NoteMetAgain)->ArgName("exfat")->Arg(0)->Arg(1);
BENCHMARK(IsGone)->ArgName("exfat")->Arg(0)->Arg(1);

BENCHMARK_MAIN();
