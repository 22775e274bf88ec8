/*
 * Checks IsRemovableDrive in two ways. A table drives fake drive-type and device queries, and the
 * platform's GetDriveTypeW and QueryStorageDeviceDescriptor also run over a sysfs fixture. The
 * fake cases pin the decision. A removable drive type answers yes without touching the device, and
 * remote, optical and rootless types answer no without it. Every other type opens the device and
 * reads its descriptor. Each fake run also records the root and device path it was asked for.
 */
#include "common/IsRemovableDrive.h"

#include "platform/TextConv.h"
#include "tests/support/TestSysfsRoots.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What the fake queries answer and what they were asked.
struct FakeDevice {
    UINT driveType = DRIVE_FIXED;
    bool opens = true;
    // Copied into the descriptor only when opens is true, so a failed open leaves the zeroed
    // descriptor as it was.
    BYTE removableMedia = 0;
    STORAGE_BUS_TYPE bus = BusTypeUnknown;
};

struct FakeCase {
    const char* label;
    FakeDevice device;
    bool removable;
    bool deviceOpened;
};

// Among fixed disks the bus decides: USB, FireWire, SD and MMC count as removable. SATA and NVMe
// count only when the descriptor reports removable media, as the SATA reader does.
const FakeCase kFakeCases[] = {
    {"removable type answers without the device", {DRIVE_REMOVABLE, false, 0, BusTypeUnknown}, true, false},
    {"network drive", {DRIVE_REMOTE, true, 1, BusTypeUsb}, false, false},
    {"optical drive", {DRIVE_CDROM, true, 1, BusTypeUsb}, false, false},
    {"path without root", {DRIVE_NO_ROOT_DIR, true, 1, BusTypeUsb}, false, false},
    {"fixed USB disk", {DRIVE_FIXED, true, 0, BusTypeUsb}, true, true},
    {"fixed FireWire disk", {DRIVE_FIXED, true, 0, BusType1394}, true, true},
    {"fixed SD card", {DRIVE_FIXED, true, 0, BusTypeSd}, true, true},
    {"fixed MMC card", {DRIVE_FIXED, true, 0, BusTypeMmc}, true, true},
    {"fixed SATA disk", {DRIVE_FIXED, true, 0, BusTypeSata}, false, true},
    {"fixed SATA reader with removable media", {DRIVE_FIXED, true, 1, BusTypeSata}, true, true},
    {"fixed NVMe disk", {DRIVE_FIXED, true, 0, BusTypeNvme}, false, true},
    {"device that cannot be opened", {DRIVE_FIXED, false, 1, BusTypeUsb}, false, true},
    {"unknown drive type asks the device", {DRIVE_UNKNOWN, true, 0, BusTypeUsb}, true, true},
    {"RAM disk asks the device", {DRIVE_RAMDISK, true, 0, BusTypeUnknown}, false, true},
};

class IsRemovableDriveFakeTest : public ::testing::TestWithParam<FakeCase> {};

TEST_P(IsRemovableDriveFakeTest, AnswersFromTheQueries)
{
    const FakeDevice& device = GetParam().device;
    std::wstring askedRoot;
    std::wstring askedDevice;
    bool opened = false;
    const auto getDriveType = [&](const wchar_t* root) {
        askedRoot = root;
        return device.driveType;
    };
    const auto queryDevice = [&](const wchar_t* path, STORAGE_DEVICE_DESCRIPTOR* descriptor) -> BOOL {
        opened = true;
        askedDevice = path;
        // Both fields start at zero.
        EXPECT_EQ(descriptor->RemovableMedia, 0);
        EXPECT_EQ(descriptor->BusType, BusTypeUnknown);
        // Returning before the descriptor is filled is why the unopenable case answers no, even
        // though its fake holds RemovableMedia 1 on a USB bus.
        if (!device.opens) return FALSE;
        descriptor->RemovableMedia = device.removableMedia;
        descriptor->BusType = device.bus;
        return TRUE;
    };

    EXPECT_EQ(IsRemovableDrive(L"/media/stick", L'/', getDriveType, queryDevice), GetParam().removable);
    EXPECT_EQ(opened, GetParam().deviceOpened);
    // The drive-type query gets the path with the separator appended, so "/media/stick" becomes
    // "/media/stick/". The device query gets the path unchanged.
    EXPECT_EQ(askedRoot, L"/media/stick/");
    if (opened) {
        EXPECT_EQ(askedDevice, L"/media/stick");
    }
}

// Test names may hold only letters, digits and underscores, so every other label character becomes
// '_': "fixed USB disk" runs as fixed_USB_disk.
INSTANTIATE_TEST_SUITE_P(Fakes, IsRemovableDriveFakeTest, ::testing::ValuesIn(kFakeCases), [](const auto& testInfo) {
    std::string name = testInfo.param.label;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

struct SystemCase {
    const char* path;  // under the fixture's scratch root
    bool removable;
};

// The platform's own queries over the sysfs fixture.
const SystemCase kSystemCases[] = {
    {"/media/usb stick", true},  // USB stick
    {"/media/card", true},       // SD card
    {"/boot/efi", false},        // SATA disk
    {"/media/reader", true},     // card reader that reports removable media
    {"/media/cdrom", false},     // optical drive
    {"/mnt/nfs", false},         // network share
    {"/no/such/volume", false},  // no root
};

class IsRemovableDriveSystemTest : public ::testing::TestWithParam<SystemCase> {
protected:
    vmtest::TestSysfsRoots m_roots;
};

TEST_P(IsRemovableDriveSystemTest, AnswersFromTheVolumeFacts)
{
    // Under places the relative path below the fixture's scratch root, so the platform queries
    // answer from the fixture's volume facts.
    const std::wstring path = vmplat::Utf8ToWide(m_roots.Under(GetParam().path));
    EXPECT_EQ(IsRemovableDrive(path.c_str(), L'/', GetDriveTypeW, QueryStorageDeviceDescriptor), GetParam().removable);
}

INSTANTIATE_TEST_SUITE_P(Fixture, IsRemovableDriveSystemTest, ::testing::ValuesIn(kSystemCases));

}  // namespace
