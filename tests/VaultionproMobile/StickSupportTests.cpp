// covers the sticks the pulled-stick tests put back: an ext4 or exFAT stick
// pulled and put back lies on a loop device numbered above, below or the
// same as the one it was on, and reads back whole what was written before
// the pull, another stick made while it was out having taken none of its
// device; another stick put in its place shows its own files and has an
// identity of its own; once the stick goes, after several pulls and
// put-backs, no loop device holds either image and no FUSE driver of it
// runs; and an exFAT stick's driver killed leaves a mount that no longer
// answers, the stick whole once put back; and the overlay folder of a tmpfs
// over a folder of the test's tells three device numbers, one for its
// folders, one for a file written there and one for a file of the lower
// layer, and goes with its holder.
#include "StickTestSupport.h"

#include "platform/FileDescriptor.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestOverlayFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

using namespace apptest;

namespace {

// What the file holds, as far as it can be read: a loop device another test
// lets go of meanwhile, or a process that ends, fails the read (ENODEV,
// ESRCH), which the standard streams would throw for.
std::string ReadWhole(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    char block[4096];
    for (ssize_t n = 0; fd >= 0 && (n = ::read(fd, block, sizeof block)) != 0;) {
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) break;
        bytes.append(block, static_cast<std::size_t>(n));
    }
    if (fd >= 0) ::close(fd);
    return bytes;
}

bool WriteWhole(const std::string& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out << bytes;
    out.close();
    return !out.fail();
}

// What tells one file system in an image from another of its kind, read off
// the image: ext4's UUID in its superblock, exFAT's volume serial in its boot
// sector.
std::string IdentityOf(const std::string& image, StickKind kind)
{
    const bool exFat = kind == StickKind::ExFat;
    std::string identity(exFat ? 4 : 16, '\0');
    const int fd = ::open(image.c_str(), O_RDONLY | O_CLOEXEC);
    const ssize_t n = fd >= 0 ? ::pread(fd, identity.data(), identity.size(), exFat ? 100 : 1024 + 104) : -1;
    if (fd >= 0) ::close(fd);
    return n == static_cast<ssize_t>(identity.size()) ? identity : std::string();
}

// What is left of a stick gone: loop devices that still hold one of the
// images, processes whose command line names its folder (a FUSE driver
// still running). "" for nothing.
std::string LeftNowOf(const std::string& folder, const std::vector<std::string>& images)
{
    std::string left;
    std::vector<std::string> resolved;
    for (const std::string& image : images) {
        char path[PATH_MAX];
        if (::realpath(image.c_str(), path) != nullptr) resolved.push_back(std::string(path) + "\n");
    }
    DIR* blocks = ::opendir("/sys/block");
    for (const dirent* entry; blocks != nullptr && (entry = ::readdir(blocks)) != nullptr;) {
        const std::string name = entry->d_name;
        if (name.rfind("loop", 0) != 0) continue;
        const std::string backing = ReadWhole("/sys/block/" + name + "/loop/backing_file");
        for (const std::string& image : resolved)
            if (backing == image) left += "/dev/" + name + " holds " + image;
    }
    if (blocks != nullptr) ::closedir(blocks);
    DIR* processes = ::opendir("/proc");
    for (const dirent* entry; processes != nullptr && (entry = ::readdir(processes)) != nullptr;) {
        const std::string pid = entry->d_name;
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string arguments = ReadWhole("/proc/" + pid + "/cmdline");
        if (arguments.find(std::string(1, '\0') + folder + '\0') != std::string::npos)
            left += "process " + pid + " runs on the folder\n";
    }
    if (processes != nullptr) ::closedir(processes);
    return left;
}

// What is still left of a stick gone after ten seconds, "" as soon as
// nothing is: the holder's mount namespace, and the mounts and devices in
// it, go with the last reference to it, which another process reading the
// holder's mount table (MountsOn) may keep a moment longer.
std::string LeftOf(const std::string& folder, const std::vector<std::string>& images)
{
    std::string left = LeftNowOf(folder, images);
    for (int waited = 0; waited < 1000 && !left.empty(); ++waited) {
        ::usleep(10000);
        left = LeftNowOf(folder, images);
    }
    return left;
}

// The mounts on the folder that any process sees, in whatever mount
// namespace, one a line: "" for none. Each namespace is read once, through
// the first process found in it.
std::string MountsOn(const std::string& folder)
{
    std::string mounts;
    std::set<ino_t> read;
    DIR* processes = ::opendir("/proc");
    for (const dirent* entry; processes != nullptr && (entry = ::readdir(processes)) != nullptr;) {
        const std::string pid = entry->d_name;
        struct stat ns {};
        if (pid.find_first_not_of("0123456789") != std::string::npos ||
            ::stat(("/proc/" + pid + "/ns/mnt").c_str(), &ns) != 0 || !read.insert(ns.st_ino).second)
            continue;
        std::istringstream table(ReadWhole("/proc/" + pid + "/mountinfo"));
        for (std::string line; std::getline(table, line);) {
            // id parent major:minor root mountpoint ...
            std::istringstream fields(line);
            std::string field;
            for (int skipped = 0; skipped < 5 && fields >> field; ++skipped) {
            }
            if (field == folder) mounts += "process " + pid + " sees " + line + "\n";
        }
    }
    if (processes != nullptr) ::closedir(processes);
    return mounts;
}

// Whether the loop device lets go of its image, as a pulled stick's does
// once nothing is left open on it, within ten seconds.
bool LetGo(dev_t loop)
{
    const std::string backing =
        "/sys/dev/block/" + std::to_string(::major(loop)) + ":" + std::to_string(::minor(loop)) + "/loop/backing_file";
    for (int waited = 0; waited < 1000; ++waited) {
        if (::access(backing.c_str(), F_OK) != 0) return true;
        ::usleep(10000);
    }
    return false;
}

// Whether the stick lies on the device `where` against the one `was`.
bool Lies(dev_t now, LoopNumber where, dev_t was)
{
    switch (where) {
    case LoopNumber::Above: return now > was;
    case LoopNumber::Below: return now < was;
    case LoopNumber::Same: return now == was;
    }
    return false;
}

TEST(StickSupport, APulledStickComesBackOnTheDeviceAskedForWithItsFilesAnotherInItsPlaceWithItsOwnAndNothingOutlivesIt)
{
    // Many pages of bytes that differ from page to page, so that a page lost
    // or read from the wrong place shows.
    std::string letter(300 * 1024, '\0');
    for (std::size_t i = 0; i < letter.size(); ++i) letter[i] = static_cast<char>((i * 31 + i / 4096) % 251);
    const struct {
        const char* name;
        LoopNumber where;
    } places[] = {
        {"above", LoopNumber::Above},
        {"below", LoopNumber::Below},
        {"on the same number", LoopNumber::Same},
    };
    for (const StickKind kind : {StickKind::Ext4, StickKind::ExFat}) {
        for (const auto& place : places) {
            SCOPED_TRACE(std::string(kind == StickKind::ExFat ? "exFAT" : "ext4") + ", put back " + place.name);
            vmtest::TestScratchFolder scratch("stick-support");
            const std::string folder = scratch / "stick";
            const std::vector<std::string> images{scratch / "stick.img", scratch / "other.img",
                                                  scratch / "meanwhile.img"};
            // The other stick's files, by names the stick has too and one
            // it has not.
            ASSERT_EQ(::mkdir((scratch / "other").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((scratch / "other/Docs").c_str(), 0755), 0);
            ASSERT_EQ(::mkdir((scratch / "other/Notes").c_str(), 0755), 0);
            ASSERT_TRUE(WriteWhole(scratch / "other/Docs/letter.txt", "the other stick's letter"));
            ASSERT_TRUE(WriteWhole(scratch / "other/Notes/list.txt", "the other stick's list"));
            {
                Stick stick(kind, folder, images[0], true);
                if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
                ASSERT_EQ(::mkdir(stick.Path("Docs").c_str(), 0755), 0);
                ASSERT_TRUE(WriteWhole(stick.Path("Docs/letter.txt"), letter));

                const dev_t first = stick.Device();
                ASSERT_TRUE(stick.Pull());
                {
                    // A stick made while the pulled one's device is free,
                    // with room below as that one was, lies elsewhere: the
                    // number stays the pulled stick's to come back on. The
                    // test's thread works in the new stick's mounts while
                    // that lives.
                    std::optional<Stick> meanwhile;
                    if (place.where == LoopNumber::Same) {
                        ASSERT_TRUE(LetGo(first));
                        meanwhile.emplace(kind, scratch / "meanwhile", scratch / "meanwhile.img", true);
                        ASSERT_EQ(meanwhile->Unready(), "");
                        EXPECT_NE(meanwhile->Device(), first);
                    }
                    ASSERT_EQ(stick.PutBack(place.where), "");
                }
                EXPECT_TRUE(Lies(stick.Device(), place.where, first)) << stick.Device() << " against " << first;
                EXPECT_TRUE(ReadWhole(stick.Path("Docs/letter.txt")) == letter);

                const dev_t back = stick.Device();
                ASSERT_TRUE(stick.Pull());
                ASSERT_EQ(stick.PutOther(place.where, images[1], scratch / "other"), "");
                EXPECT_TRUE(Lies(stick.Device(), place.where, back)) << stick.Device() << " against " << back;
                EXPECT_EQ(ReadWhole(stick.Path("Docs/letter.txt")), "the other stick's letter");
                EXPECT_EQ(ReadWhole(stick.Path("Notes/list.txt")), "the other stick's list");
                const std::string identity = IdentityOf(images[0], kind);
                EXPECT_FALSE(identity.empty());
                EXPECT_NE(IdentityOf(images[1], kind), identity);

                // The stick itself again, in the other's stead.
                const dev_t other = stick.Device();
                ASSERT_TRUE(stick.Pull());
                ASSERT_EQ(stick.PutBack(place.where), "");
                EXPECT_TRUE(Lies(stick.Device(), place.where, other)) << stick.Device() << " against " << other;
                EXPECT_TRUE(ReadWhole(stick.Path("Docs/letter.txt")) == letter);
                EXPECT_NE(::access(stick.Path("Notes").c_str(), F_OK), 0);
            }
            EXPECT_EQ(LeftOf(folder, images), "");
        }
    }
}

// The exFAT stick's driver killed: its mount stays, every call that reaches
// the driver fails, while the kernel still tells a file it read a moment
// before; pulled then, the stick comes back with its files, and nothing of it
// outlives it. An ext4 stick has no driver of its own to kill.
TEST(StickSupport, AnExFatSticksDriverKilledLeavesAMountThatNoLongerAnswersAndTheStickComesBackWhole)
{
    vmtest::TestScratchFolder scratch("stick-driver");
    const std::string folder = scratch / "stick";
    const std::string image = scratch / "stick.img";
    {
        Stick stick(StickKind::ExFat, folder, image, true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        const std::string letter = stick.Path("letter.txt");
        ASSERT_TRUE(WriteWhole(letter, "the stick's letter"));
        // Held open, the file's entry cannot be dropped from the kernel's
        // caches; let go of before the pull, which waits for nothing to be
        // left open on the stick.
        vmplat::UniqueFd held(::open(letter.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC));
        ASSERT_TRUE(held.Valid());
        struct stat info {};
        ASSERT_EQ(::lstat(letter.c_str(), &info), 0);
        ASSERT_TRUE(stick.KillDriver());
        EXPECT_EQ(::lstat(letter.c_str(), &info), 0);
        struct statx asked {};
        EXPECT_NE(::statx(AT_FDCWD, letter.c_str(), AT_STATX_FORCE_SYNC, STATX_INO, &asked), 0);
        EXPECT_EQ(errno, ENOTCONN);
        EXPECT_FALSE(stick.KillDriver());
        held.Reset();
        ASSERT_TRUE(stick.Pull());
        ASSERT_EQ(stick.PutBack(LoopNumber::Above), "");
        EXPECT_EQ(ReadWhole(letter), "the stick's letter");
    }
    EXPECT_EQ(LeftOf(folder, {image}), "");
    Stick ext4(StickKind::Ext4, scratch / "ext4", scratch / "ext4.img");
    if (!ext4.Unready().empty()) GTEST_SKIP() << ext4.Unready();
    EXPECT_FALSE(ext4.KillDriver());
}

// The overlay folder has what the tests of work in a live session's home
// rely on: its folders, those of the lower layer and those made there alike,
// tell one device number, a file written there another, a file of the lower
// layer a third, and a folder's inode number changes once the kernel drops its
// entry. What is written there lies on the tmpfs alone, which goes with the
// holder, and so does everything of its namespace.
TEST(StickSupport, AnOverlayFoldersFoldersAndFilesTellThreeDevicesAndNothingOfItOutlivesItsHolder)
{
    vmtest::TestScratchFolder scratch("overlay-support");
    const std::string lower = scratch / "lower";
    const std::string folder = scratch / "overlay";
    for (const std::string& made : {lower, lower + "/Old", folder}) ASSERT_EQ(::mkdir(made.c_str(), 0755), 0);
    ASSERT_TRUE(WriteWhole(lower + "/Old/old.txt", "the lower layer's"));
    struct stat scratchDisk {};
    ASSERT_EQ(::stat(folder.c_str(), &scratchDisk), 0);
    {
        vmtest::OverlayFolder overlay(lower, folder);
        if (!overlay.Ready()) GTEST_SKIP() << overlay.Reason();
        // The tmpfs and the overlay over it, which the holder alone sees.
        const std::string seen = MountsOn(folder);
        const std::string holder = "process " + std::to_string(overlay.Holder()) + " sees ";
        EXPECT_EQ(vmtest::CountOf(seen, holder), 2u) << seen;
        EXPECT_EQ(vmtest::CountOf(seen, "\n"), 2u) << seen;
        EXPECT_EQ(vmtest::CountOf(seen, " - overlay overlay "), 1u) << seen;
        const std::string told = overlay.Inside([&] {
            const auto device = [](const std::string& path) {
                struct stat info {};
                return ::lstat(path.c_str(), &info) == 0 ? info.st_dev : 0;
            };
            const auto inode = [](const std::string& path) {
                struct stat info {};
                return ::lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
            };
            if (::mkdir(overlay.Path("New").c_str(), 0755) != 0) return std::string("no folder made there");
            if (!WriteWhole(overlay.Path("New/new.txt"), "written there")) return std::string("nothing written there");
            const dev_t folders = device(folder);
            const dev_t written = device(overlay.Path("New/new.txt"));
            const dev_t old = device(overlay.Path("Old/old.txt"));
            std::string failure;
            if (folders == 0 || device(overlay.Path("Old")) != folders || device(overlay.Path("New")) != folders)
                failure += "the folders tell more than one device\n";
            if (folders == scratchDisk.st_dev) failure += "the folder tells the scratch disk's device\n";
            if (written == 0 || old == 0 || written == folders || old == folders || written == old)
                failure += "the files tell no devices of their own\n";
            if (ReadWhole(overlay.Path("Old/old.txt")) != "the lower layer's") failure += "the lower layer's file\n";
            // Nothing holds the folders' entries: the kernel lets go of them.
            const ino_t before = inode(overlay.Path("New"));
            if (!WriteWhole("/proc/sys/vm/drop_caches", "2")) failure += "the kernel's caches cannot be dropped\n";
            if (inode(overlay.Path("New")) == before) failure += "a folder keeps its inode number\n";
            return failure;
        });
        EXPECT_EQ(told, "");
        {
            const vmtest::OverlayFolder::ThreadInside inside(overlay);
            ASSERT_TRUE(inside.Entered());
            EXPECT_EQ(ReadWhole(overlay.Path("New/new.txt")), "written there");
        }
        EXPECT_EQ(::access((folder + "/New").c_str(), F_OK), -1);
    }
    EXPECT_EQ(MountsOn(folder), "");
    EXPECT_EQ(::access((lower + "/New").c_str(), F_OK), -1);
    std::error_code error;
    EXPECT_TRUE(std::filesystem::is_empty(folder, error) && !error);
    EXPECT_EQ(ReadWhole(lower + "/Old/old.txt"), "the lower layer's");
}

}  // namespace
