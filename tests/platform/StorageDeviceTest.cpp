/*
 * Tests GetDriveTypeW and QueryStorageDeviceDescriptor on paths under the roots that
 * TestSysfsRoots sets up. Each path in the table must give its drive type. Only the paths that
 * have a device must fill the descriptor's bus and removable flag.
 */
#include "platform/StorageDevice.h"

#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "tests/support/TestSysfsRoots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct DriveCase {
    const char* path;  // under the scratch root
    UINT driveType;
    bool hasDevice;
    BYTE removableMedia;
    STORAGE_BUS_TYPE bus;
};

// USB, SD and FireWire volumes are still DRIVE_FIXED with RemovableMedia 0. The card reader stays
// fixed but has RemovableMedia 1.
const DriveCase kDriveCases[] = {
    {"/media/usb stick", DRIVE_FIXED, true, 0, BusTypeUsb},
    {"/media/card", DRIVE_FIXED, true, 0, BusTypeSd},
    {"/media/fw", DRIVE_FIXED, true, 0, BusType1394},
    {"/media/reader", DRIVE_FIXED, true, 1, BusTypeSata},
    {"/boot/efi", DRIVE_FIXED, true, 0, BusTypeSata},
    {"/data", DRIVE_FIXED, true, 0, BusTypeNvme},
    {"/srv/image", DRIVE_FIXED, true, 0, BusTypeUnknown},
    {"/media/cdrom", DRIVE_CDROM, true, 1, BusTypeSata},
    {"/mnt/nfs", DRIVE_REMOTE, false, 0, BusTypeUnknown},
    {"/no/such/folder", DRIVE_NO_ROOT_DIR, false, 0, BusTypeUnknown},
};

class DriveTableTest : public ::testing::TestWithParam<DriveCase> {
protected:
    vmtest::TestSysfsRoots m_roots;
};

TEST_P(DriveTableTest, DriveTypeAndDeviceComeFromTheVolumeFacts)
{
    const DriveCase& c = GetParam();
    const std::wstring path = vmplat::Utf8ToWide(m_roots.Under(c.path));
    EXPECT_EQ(GetDriveTypeW((path + L"/").c_str()), c.driveType);

    STORAGE_DEVICE_DESCRIPTOR descriptor{};
    // A marker value: the query fills RemovableMedia and BusType and must leave Version alone.
    descriptor.Version = 0xAB;  // left as it was
    SetLastError(0);
    ASSERT_EQ(QueryStorageDeviceDescriptor(path.c_str(), &descriptor) != FALSE, c.hasDevice);
    if (c.hasDevice) {
        EXPECT_EQ(descriptor.RemovableMedia, c.removableMedia);
        EXPECT_EQ(descriptor.BusType, c.bus);
        EXPECT_EQ(descriptor.Version, 0xABu);
    } else {
        EXPECT_NE(GetLastError(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Fixture, DriveTableTest, ::testing::ValuesIn(kDriveCases));

TEST(DriveTypeTest, NoMountTableOrNoPathHasNoRoot)
{
    vmtest::TestSysfsRoots roots;
    EXPECT_EQ(GetDriveTypeW(nullptr), DRIVE_NO_ROOT_DIR);
    EXPECT_EQ(GetDriveTypeW(L""), DRIVE_NO_ROOT_DIR);
    // With the mount-table root pointing at a path that does not exist, even a path the table
    // knows has no root.
    vmplat::SetSysRootsForTest((vmtest::TestSysfsRoots::Fixture() / "sys").string(), roots.Root() + "/missing");
    EXPECT_EQ(GetDriveTypeW(vmplat::Utf8ToWide(roots.Under("/data/")).c_str()), DRIVE_NO_ROOT_DIR);
}

}  // namespace
