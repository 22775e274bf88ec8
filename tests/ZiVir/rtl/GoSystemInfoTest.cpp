/*
 * Checks the system-information layer against the host. It reports a fixed Windows 7 SP1 version,
 * so every version check takes its current-Windows branch. It fills processor data from the host's
 * page size and architecture and returns the host name as the computer name. UI language ids are
 * mapped and stored per thread, and a path's sector size comes from its volume. The last test
 * swaps the sector-size override and the mount table, and restores both.
 */
#include "ZiVir/rtl/system/GoSystemInfo.h"

#include "platform/Volume.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

TEST(GoSystemInfo, CountsAsWindows7WithServicePack1)
{
    GoOsVersionInfo os;
    GoGetOsVersionInfo(os);
    EXPECT_EQ(os.majorVersion, 6u);
    EXPECT_EQ(os.minorVersion, 1u);
    EXPECT_EQ(os.buildNumber, 7601u);
    EXPECT_EQ(os.servicePackMajor, 1);
    EXPECT_EQ(os.csdVersion, L"Service Pack 1");
    EXPECT_EQ(os.productType, 1);

    // The encryption layer takes the current-Windows branches.
    EXPECT_TRUE(IsWindowsXPSP2OrGreater());
    EXPECT_FALSE(IsWindowsXP());
    EXPECT_TRUE(IsWindows2000SP4OrGreater());
    EXPECT_TRUE(IsWindowsVistaOrGreater());
    EXPECT_TRUE(GetVistaOrGreaterFlag());
    EXPECT_FALSE(IsWindowsVista());
    EXPECT_TRUE(IsWindows7OrGreater());
}

TEST(GoSystemInfo, ReportsTheNativeProcessor)
{
    SYSTEM_INFO info;
    QueryNativeSystemInfo(&info);
    // The page size is the host's own, so the test compares it with getpagesize rather than a
    // constant.
    EXPECT_EQ(info.dwPageSize, static_cast<DWORD>(getpagesize()));
    EXPECT_GE(info.dwNumberOfProcessors, 1u);
#if defined(__x86_64__)
    // The architecture checks run only on x86-64 builds, where the process counts as native 64-bit
    // and not as WOW64.
    EXPECT_EQ(info.wProcessorArchitecture, PROCESSOR_ARCHITECTURE_AMD64);
    EXPECT_TRUE(Is64BitWindows());
    EXPECT_FALSE(IsWow64());
#endif
}

TEST(GoSystemInfo, ComputerNameIsTheHostName)
{
    char host[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(gethostname(host, sizeof host), 0);
    EXPECT_EQ(GoGetComputerName(), host);
}

TEST(GoSystemInfo, CancellingAddressChangeNotificationsIsNotSupported)
{
    // Clearing the last error first shows that ERROR_NOT_SUPPORTED was set by this call and was
    // not left over from earlier.
    SetLastError(0);
    EXPECT_FALSE(CancelIpChangeNotification(nullptr));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST(GoSystemInfo, MapsUiLanguageIds)
{
    const struct {
        LANGID in;
        LANGID out;
    } cases[] = {
        {0x419, 0x423}, {0x19, 0x423},  {0x404, 0x804}, {0x4, 0x804},
        {0x7, 0x407},   {0x407, 0x407}, {0x807, 0x407}, {0xA, 0x40A},
    };
    // A full id and its bare low part map to the same result: 0x19 and 0x419 both give 0x423, and
    // 0x407 maps to itself. The input is streamed in hex so that a failure names its case.
    for (const auto& c : cases) EXPECT_EQ(MapUiLanguageId(c.in), c.out) << std::hex << c.in;
}

TEST(GoSystemInfo, ThreadUiLanguageBelongsToTheThread)
{
    // A fresh thread starts at the defaults of 0x409. The nested thread at the end shows that the
    // language set here does not carry over into new threads.
    std::thread([] {
        EXPECT_EQ(GoGetThreadUiLanguage(), 0x409);
        EXPECT_EQ(GoGetThreadLocale(), 0x409u);

        // The return value is the mapped id, so 7 becomes 0x407; the locale then carries an extra
        // 0x10000 on top of it (0x10407), while 0x423 gets none.
        EXPECT_EQ(SetThreadUiLanguage(7), 0x407);
        EXPECT_EQ(GoGetThreadLocale(), 0x10407u);  // German phone-book sort
        EXPECT_EQ(GoGetThreadUiLanguage(), 0x407);

        EXPECT_EQ(SetThreadUiLanguage(0x19), 0x423);
        EXPECT_EQ(GoGetThreadLocale(), 0x423u);
        EXPECT_EQ(GoGetThreadUiLanguage(), 0x423);

        std::thread([] { EXPECT_EQ(GoGetThreadUiLanguage(), 0x409); }).join();
    }).join();
}

TEST(GoSystemInfo, SectorSizeComesFromTheVolumeOfThePath)
{
    // While the override is 4096, a path that need not exist reports 4096. Narrow and wide paths
    // both work, and passing 0 clears the override again.
    ASSERT_TRUE(vmplat::SetSectorSizeOverride(4096));
    DWORD bytes = 0;
    EXPECT_EQ(GetDriveBytesPerSector(std::string("/tmp/any/file.txt"), &bytes), S_OK);
    EXPECT_EQ(bytes, 4096u);
    bytes = 0;
    EXPECT_EQ(GetDriveBytesPerSector(std::wstring(L"/tmp"), &bytes), S_OK);
    EXPECT_EQ(bytes, 4096u);
    ASSERT_TRUE(vmplat::SetSectorSizeOverride(0));

    // Without a mount table no volume holds the path: the output stays.
    vmplat::SetSysRootsForTest("", "/nonexistent/mountinfo");
    bytes = 7;
    const HRESULT hr = GetDriveBytesPerSector(std::string("/tmp"), &bytes);
    // The roots are reset before the asserts, so a failed check cannot leave the bogus mount table
    // to later tests.
    vmplat::SetSysRootsForTest("", "");
    EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(bytes, 7u);
}

}  // namespace
