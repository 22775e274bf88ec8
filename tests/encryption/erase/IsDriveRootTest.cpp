/*
 * Checks IsDriveRoot against a fake tree of mount points. The root, mount points with or without a
 * trailing slash, names with spaces or backslashes, and a link to a mount point all count as
 * roots. Folders inside a volume, missing paths and the empty path do not.
 */
#include "encryption/erase/IsDriveRoot.h"

#include "platform/TextConv.h"
#include "tests/support/TestSysfsRoots.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(IsDriveRoot, TheRootAndMountPointsAreDriveRoots)
{
    const vmtest::TestSysfsRoots roots;
    // The link resolves to the card's mount point, so it counts even though its own name is no
    // mount point.
    std::filesystem::create_symlink(roots.Under("/media/card"), roots.Under("/card-link"));
    std::filesystem::create_directories(roots.Under("/media/card/photos"));

    struct Case {
        std::string path;
        bool isRoot;
    };
    const Case cases[] = {
        {"/", true},
        {roots.Under("/media/card"), true},
        {roots.Under("/media/card/"), true},
        {roots.Under("/media/usb stick"), true},
        {roots.Under("/data/sub\\dir"), true},
        {roots.Under("/card-link"), true},  // a link to a mount point
        {roots.Under("/media/card/photos"), false},
        {roots.Under("/media/card/missing"), false},
        {roots.Under("/media"), false},  // a folder of the root's volume
        {"", false},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDriveRoot(vmplat::Utf8ToWide(c.path)), c.isRoot) << c.path;
}

}  // namespace
