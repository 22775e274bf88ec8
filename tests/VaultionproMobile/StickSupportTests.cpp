// covers the sticks the pulled-stick tests put back: an ext4 or exFAT stick
// pulled and put back lies on a loop device numbered above, below or the
// same as the one it was on, and reads back whole what was written before
// the pull; another stick put in its place shows its own files and has an
// identity of its own; once the stick goes, after several pulls and
// put-backs, no loop device holds either image and no FUSE driver of it
// runs; and an exFAT stick's driver killed leaves a mount that no longer
// answers, the stick whole once put back.
#include "StickTestSupport.h"

#include "platform/FileDescriptor.h"
#include "tests/support/TestScratchFolder.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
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
std::string LeftOf(const std::string& folder, const std::vector<std::string>& images)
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
            const std::vector<std::string> images{scratch / "stick.img", scratch / "other.img"};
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
                ASSERT_EQ(stick.PutBack(place.where), "");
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

}  // namespace
