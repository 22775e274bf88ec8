#include "platform/WinError.h"

#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

TEST(WinErrorTest, ErrnoValuesMapToWin32Errors)
{
    struct Case {
        int err;
        DWORD expected;
    };
    const Case cases[] = {
        {0, ERROR_SUCCESS},
        {ENOENT, ERROR_FILE_NOT_FOUND},
        {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},
        {EBUSY, ERROR_SHARING_VIOLATION},
        {EEXIST, ERROR_FILE_EXISTS},
        {EINVAL, ERROR_INVALID_PARAMETER},
        {ENOSPC, ERROR_DISK_FULL},
        // The file system's largest file, not a full device.
        {EFBIG, ERROR_FILE_TOO_LARGE},
        {ENAMETOOLONG, ERROR_FILENAME_EXCED_RANGE},
        {ETIMEDOUT, WSAETIMEDOUT},
        {ECONNREFUSED, WSAECONNREFUSED},
        {-12345, ERROR_GEN_FAILURE},
    };
    for (const Case& c : cases) EXPECT_EQ(vmplat::Win32ErrorFromErrno(c.err), c.expected) << c.err;

    // The numbers themselves are what callers and stored results see.
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, 2u);
    EXPECT_EQ(ERROR_ACCESS_DENIED, 5u);
    EXPECT_EQ(ERROR_SHARING_VIOLATION, 32u);
    EXPECT_EQ(ERROR_FILE_EXISTS, 80u);
    EXPECT_EQ(ERROR_INVALID_PARAMETER, 87u);
    EXPECT_EQ(ERROR_DISK_FULL, 112u);
    EXPECT_EQ(ERROR_FILENAME_EXCED_RANGE, 206u);
    EXPECT_EQ(ERROR_FILE_TOO_LARGE, 223u);
    EXPECT_EQ(WSAETIMEDOUT, 10060u);
    EXPECT_EQ(WSAECONNREFUSED, 10061u);
}

TEST(WinErrorTest, HResultsCarryTheWin32Error)
{
    EXPECT_EQ(static_cast<std::uint32_t>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), 0x80070005u);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), E_ACCESSDENIED);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_SUCCESS), S_OK);
    // A value that already is an HRESULT stays as it is.
    EXPECT_EQ(HRESULT_FROM_WIN32(static_cast<DWORD>(E_FAIL)), E_FAIL);
    EXPECT_EQ(static_cast<std::uint32_t>(vmplat::HResultFromErrno(ENOENT)), 0x80070002u);
    EXPECT_EQ(HRESULT_CODE(HRESULT_FROM_WIN32(WSAECONNREFUSED)), WSAECONNREFUSED);
}

// A new item's ENOENT or EINVAL in a folder that is there is the name the
// file system refused; in a folder that is gone, the folder.
TEST(WinErrorTest, ANewItemsErrorTellsARefusedNameFromAMissingFolder)
{
    vmtest::TestScratchFolder folder("win-error");
    const struct {
        int err;
        std::string path;
        DWORD expected;
    } rows[] = {
        {ENOENT, folder / "f?.txt", ERROR_INVALID_NAME},
        {EINVAL, folder / "a:b.txt", ERROR_INVALID_NAME},
        // exFAT's FUSE driver for a name that is not UTF-8.
        {EILSEQ, folder / "bad\xff.txt", ERROR_INVALID_NAME},
        {ENOENT, folder / "gone/f.txt", ERROR_PATH_NOT_FOUND},
        {EINVAL, folder / "gone/f.txt", ERROR_INVALID_PARAMETER},
        {ENAMETOOLONG, folder / std::string(300, 'n'), ERROR_FILENAME_EXCED_RANGE},
        {EFBIG, folder / "big.bin", ERROR_FILE_TOO_LARGE},
        {EACCES, folder / "f.txt", ERROR_ACCESS_DENIED},
    };
    for (const auto& row : rows)
        EXPECT_EQ(vmplat::Win32ErrorFromCreateErrno(row.err, row.path), row.expected) << row.err << " " << row.path;
}

TEST(WinErrorTest, LastErrorBelongsToEachThread)
{
    SetLastError(ERROR_ACCESS_DENIED);
    DWORD seenOnStart = 1;
    DWORD seenAfterSet = 0;
    std::thread other([&] {
        seenOnStart = GetLastError();
        EXPECT_EQ(vmplat::SetLastErrorFromErrno(ENOSPC), ERROR_DISK_FULL);
        seenAfterSet = GetLastError();
    });
    other.join();
    EXPECT_EQ(seenOnStart, ERROR_SUCCESS);
    EXPECT_EQ(seenAfterSet, ERROR_DISK_FULL);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
