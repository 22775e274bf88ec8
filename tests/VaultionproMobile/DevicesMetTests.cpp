// covers which file system an action asks about at a path from those its
// work met: the one met at the deepest folder met that holds the path, the
// folder holding every folder met on one lying on it too, and a folder met
// deeper keeping its own. A stick pulled and put back, as whatever device
// number, is met there again; the computer's disk beneath its empty mount
// folder, or another stick put at its place, is not it. Where neither tells
// an identity, only a file system mounted at the very folder stands for the
// one before. A list's item is told by the file system the folder telling
// it told as the list took it, its identity before its number: the stick put
// back is its own, another stick at its place, on any number, is not, and an
// item deleted from a file system still there is not gone, also on an
// overlay whose files tell other device numbers than its folders.
#include "StickTestSupport.h"

#include "VaultionproMobile/files/VmDevicesMet.h"
#include "VaultionproMobile/files/VmItemDevices.h"
#include "tests/support/TestOverlayFolder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using apptest::LoopNumber;
using apptest::Stick;
using apptest::StickKind;

// The device the path lies on now.
std::uint64_t DeviceOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_dev;
}

TEST(DevicesMetTest, ThePathIsAskedOfTheFileSystemMetAtTheDeepestFolderMetThatHoldsIt)
{
    const vmtest::TestScratchFolder root("devices-met");
    for (const char* name : {"a", "b", "c"}) ASSERT_EQ(::mkdir((root / name).c_str(), 0755), 0);
    struct stat folder {};
    ASSERT_EQ(::stat(root.Path().c_str(), &folder), 0);
    const std::uint64_t here = folder.st_dev;
    const std::uint64_t below = here - 1;
    const std::uint64_t above = here + 1;

    const struct {
        const char* name;
        std::vector<std::pair<const char*, std::uint64_t>> met;
        const char* path;
        bool gone;
    } cases[] = {
        {"met where it lies", {{"a", here}}, "a/f", false},
        {"met only as a device no longer there", {{"a", below}}, "a/f", true},
        {"a folder met deeper keeps its device", {{"a", above}, {"", here}}, "a/f", true},
        {"beside it, the folder above answers", {{"a", above}, {"", here}}, "b/f", false},
        {"the folder holding what a device met lay on it", {{"a", above}, {"b", above}}, "c/f", true},
        // The disk beneath the folders a gone stick was met at is not it.
        {"another file system met there later does not stand for it",
         {{"a", above}, {"b", above}, {"a", here}, {"b", here}},
         "c/f",
         true},
        {"nor at a folder it met itself", {{"a", above}, {"b", above}, {"a", here}, {"b", here}}, "a/f", true},
        {"no folder met holds the path", {{"a", above}}, "c/f", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CVmDevicesMet devices;
        for (const auto& [name, device] : test.met) devices.Note(root / name, device);
        EXPECT_EQ(devices.IsGone(root / test.path), test.gone);
    }
}

// A stick met at its folder and pulled; then, at its place, the stick put
// back, another stick of the same kind, or nothing (the computer's disk
// beneath the empty folder), met where the work next meets a file. The
// stick's own folders keep telling of the stick until it is back.
TEST(DevicesMetTest, AStickIsKnownByItsFileSystemWhateverDeviceOrFolderItComesAt)
{
    enum class Then { Nothing, PutBack, PutOther };
    const struct {
        const char* name;
        StickKind kind;
        Then then;
        LoopNumber number;
        bool gone;
    } cases[] = {
        {"ext4 put back above", StickKind::Ext4, Then::PutBack, LoopNumber::Above, false},
        {"ext4 put back below", StickKind::Ext4, Then::PutBack, LoopNumber::Below, false},
        {"ext4 put back as the same device", StickKind::Ext4, Then::PutBack, LoopNumber::Same, false},
        {"exFAT put back above", StickKind::ExFat, Then::PutBack, LoopNumber::Above, false},
        {"exFAT put back as the same device", StickKind::ExFat, Then::PutBack, LoopNumber::Same, false},
        {"another ext4 stick above", StickKind::Ext4, Then::PutOther, LoopNumber::Above, true},
        {"another ext4 stick below", StickKind::Ext4, Then::PutOther, LoopNumber::Below, true},
        {"another ext4 stick as the same device", StickKind::Ext4, Then::PutOther, LoopNumber::Same, true},
        {"another exFAT stick as the same device", StickKind::ExFat, Then::PutOther, LoopNumber::Same, true},
        {"the disk beneath an ext4 stick", StickKind::Ext4, Then::Nothing, LoopNumber::Same, true},
        {"the disk beneath an exFAT stick", StickKind::ExFat, Then::Nothing, LoopNumber::Same, true},
        // It tells no identity: the disk's mount is not the stick's folder.
        {"the disk beneath a FAT-like stick", StickKind::FatLike, Then::Nothing, LoopNumber::Same, true},
    };
    const vmtest::TestScratchFolder scratch("devices-met");
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string name = scratch / ("stick " + std::to_string(++number));
        Stick stick(test.kind, name, name + ".img", true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        const std::string contents = name + " contents";
        for (const std::string& folder : {stick.Path("Docs"), contents, contents + "/Docs"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);

        CVmDevicesMet devices;
        devices.Note(stick.Path("Docs"), DeviceOf(stick.Path("Docs")));
        devices.Note(stick.Path(), DeviceOf(stick.Path()));
        ASSERT_TRUE(stick.Pull());
        switch (test.then) {
        case Then::Nothing:
            // A file saved into the empty folder: the work meets the disk.
            devices.Note(stick.Path(), DeviceOf(stick.Path()));
            break;
        case Then::PutBack: ASSERT_EQ(stick.PutBack(test.number), ""); break;
        case Then::PutOther: ASSERT_EQ(stick.PutOther(test.number, name + " other.img", contents), ""); break;
        }
        if (test.then != Then::Nothing) devices.Note(stick.Path("Docs"), DeviceOf(stick.Path("Docs")));
        for (const char* path : {"Docs/letter.txt", "letter.txt"})
            EXPECT_EQ(devices.IsGone(stick.Path(path)), test.gone) << path;
        ASSERT_TRUE(test.then == Then::Nothing || stick.Pull());
    }
}

// What tells no identity (tmpfs here) is taken for the one before only where
// it is mounted at the very folder that one was mounted at.
TEST(DevicesMetTest, WithoutAnIdentityOnlyAFileSystemMountedAtTheVeryFolderStandsForTheOneBefore)
{
    const vmtest::TestScratchFolder scratch("devices-met");
    // A mount namespace of a stick's, for the test's own mounts.
    Stick holder(StickKind::Ext4, scratch / "holder", scratch / "holder.img");
    if (!holder.Unready().empty()) GTEST_SKIP() << holder.Unready();
    const std::string place = scratch / "place";
    const std::string beside = scratch / "beside";
    for (const std::string& folder : {place, beside}) ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    const auto mount = [](const std::string& folder) {
        ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=1m"), 0);
        ASSERT_EQ(::mkdir((folder + "/Docs").c_str(), 0755), 0);
    };
    const struct {
        const char* name;
        // Mounts the next file system (or none) after the first went from
        // the place; the folder met then.
        const char* metAt;
        bool mountAgainAtPlace;
        bool gone;
    } cases[] = {
        {"mounted again at its folder", "place/Docs", true, false},
        {"the disk beneath its empty folder", "place", false, true},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        mount(place);
        CVmDevicesMet devices;
        devices.Note(place + "/Docs", DeviceOf(place + "/Docs"));
        ASSERT_EQ(::umount2(place.c_str(), MNT_DETACH), 0);
        if (test.mountAgainAtPlace) {
            mount(place);
        }
        const std::string met = scratch / test.metAt;
        devices.Note(met, DeviceOf(met));
        EXPECT_EQ(devices.IsGone(place + "/Docs/letter.txt"), test.gone);
        if (test.mountAgainAtPlace) {
            ASSERT_EQ(::umount2(place.c_str(), MNT_DETACH), 0);
        }
    }
}

TEST(ItemDevicesTest, AnItemIsToldByTheFileSystemItsFolderToldWhateverNumberItComesAt)
{
    enum class Then { Deleted, PutBack, PutOther, Nothing };
    const struct {
        const char* name;
        StickKind kind;
        Then then;
        LoopNumber number;
        bool gone;
    } cases[] = {
        {"deleted from the stick", StickKind::Ext4, Then::Deleted, LoopNumber::Same, false},
        {"ext4 put back above", StickKind::Ext4, Then::PutBack, LoopNumber::Above, false},
        {"ext4 put back as the same device", StickKind::Ext4, Then::PutBack, LoopNumber::Same, false},
        {"exFAT put back above", StickKind::ExFat, Then::PutBack, LoopNumber::Above, false},
        {"another ext4 stick as the same device", StickKind::Ext4, Then::PutOther, LoopNumber::Same, true},
        {"another ext4 stick above", StickKind::Ext4, Then::PutOther, LoopNumber::Above, true},
        {"another exFAT stick as the same device", StickKind::ExFat, Then::PutOther, LoopNumber::Same, true},
        {"the disk beneath the stick", StickKind::Ext4, Then::Nothing, LoopNumber::Same, true},
    };
    const vmtest::TestScratchFolder scratch("item-devices");
    int number = 0;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string name = scratch / ("stick " + std::to_string(++number));
        Stick stick(test.kind, name, name + ".img", true);
        if (!stick.Unready().empty()) GTEST_SKIP() << stick.Unready();
        // The other stick holds every name.
        const std::string contents = name + " contents";
        for (const std::string& folder : {stick.Path("Docs"), contents, contents + "/Docs"})
            ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        for (const std::string& folder : {stick.Path("Docs"), contents + "/Docs"}) {
            for (const char* file : {"/a.txt", "/b.txt"}) std::ofstream(folder + file) << "a letter";
        }

        // A folder and a file as they are now, and a file as its folder told
        // it before its work.
        CVmItemDevices items;
        items.Record(stick.Path("Docs"));
        items.Record(stick.Path("Docs/a.txt"));
        CVmFileSystems fileSystems;
        VmFileSystemMet before;
        ASSERT_EQ(fileSystems.Read(stick.Path("Docs"), before), vmplat::VolumeLookUp::Reached);
        items.Record(stick.Path("Docs/b.txt"), before);
        if (test.then == Then::Deleted) {
            for (const char* file : {"Docs/a.txt", "Docs/b.txt"}) ASSERT_EQ(::unlink(stick.Path(file).c_str()), 0);
            ASSERT_EQ(::rmdir(stick.Path("Docs").c_str()), 0);
        } else {
            ASSERT_TRUE(stick.Pull());
        }
        if (test.then == Then::PutBack) {
            ASSERT_EQ(stick.PutBack(test.number), "");
        } else if (test.then == Then::PutOther) {
            ASSERT_EQ(stick.PutOther(test.number, name + " other.img", contents), "");
        }
        for (const char* path : {"Docs", "Docs/a.txt", "Docs/b.txt"})
            EXPECT_EQ(items.IsGone(stick.Path(path)), test.gone) << path;
        EXPECT_FALSE(items.IsGone(stick.Path("Docs/never recorded.txt")));
        ASSERT_TRUE(test.then == Then::Nothing || test.then == Then::Deleted || stick.Pull());
    }
}

// On an overlay whose layers lie on different file systems a file tells
// another device number than the folder holding it: one deleted is not on a
// file system gone, nor is a folder deleted, whose folder tells its number.
TEST(ItemDevicesTest, AnItemDeletedFromAnOverlayIsNotOnAFileSystemGone)
{
    const vmtest::ScratchOverlay home("item-devices");
    const vmtest::OverlayFolder& overlay = home.Overlay();
    if (!overlay.Ready()) GTEST_SKIP() << overlay.Reason();
    const vmtest::OverlayFolder::ThreadInside inside(overlay);
    ASSERT_TRUE(inside.Entered());
    ASSERT_EQ(::mkdir(overlay.Path("New").c_str(), 0755), 0);
    std::ofstream(overlay.Path("New/new.txt")) << "written there";
    ASSERT_NE(DeviceOf(overlay.Path("New/new.txt")), DeviceOf(overlay.Path("New")));

    CVmItemDevices items;
    for (const char* item : {"New", "New/new.txt", "Old/old.txt"}) items.Record(overlay.Path(item));
    for (const char* item : {"New/new.txt", "Old/old.txt", "New"}) {
        EXPECT_FALSE(items.IsGone(overlay.Path(item))) << item << ", there";
        ASSERT_EQ(::remove(overlay.Path(item).c_str()), 0) << item;
        EXPECT_FALSE(items.IsGone(overlay.Path(item))) << item << ", deleted";
    }
}

}  // namespace
