// covers which device an action asks about at a path from the devices its
// work met: the one met last at the deepest folder met that holds the path,
// whichever number it has, so that a stick put back is the one there, while
// a folder met deeper keeps its own, and the folder holding every folder
// met on a device lay on it too. A device other than the one a folder lies
// on stands for a stick no longer there.
#include "VaultionproMobile/files/VmDevicesMet.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

TEST(DevicesMetTest, ThePathIsAskedOfTheDeviceMetLastAtTheDeepestFolderMetThatHoldsIt)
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
        {"met again as a device numbered above", {{"a", below}, {"a", here}}, "a/f", false},
        {"met again as a device numbered below", {{"a", above}, {"a", here}}, "a/f", false},
        {"met last as a device no longer there", {{"a", here}, {"a", above}}, "a/f", true},
        {"met only as a device no longer there", {{"a", below}}, "a/f", true},
        {"a folder met deeper keeps its device", {{"a", above}, {"", here}}, "a/f", true},
        {"beside it, the folder above answers", {{"a", above}, {"", here}}, "b/f", false},
        {"the folder holding what a device met lay on it", {{"a", above}, {"b", above}}, "c/f", true},
        {"as it does for the device met there last",
         {{"a", above}, {"b", above}, {"a", here}, {"b", here}},
         "c/f",
         false},
        {"no folder met holds the path", {{"a", above}}, "c/f", false},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        CVmDevicesMet devices;
        for (const auto& [name, device] : test.met) devices.Note(root / name, device);
        EXPECT_EQ(devices.IsGone(root / test.path), test.gone);
    }
}

}  // namespace
