#include "encryption/trailer/VmOwnWriteMark.h"

#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

namespace {

constexpr std::int64_t kSecond = 1000000000;

std::int64_t Nanoseconds(const timespec& t) { return static_cast<std::int64_t>(t.tv_sec) * kSecond + t.tv_nsec; }

// A time as a file system that keeps times to `step` stores it.
std::int64_t Stored(std::int64_t time, std::int64_t step) { return time - time % step; }

// The mark lies on every file system's step, and a write from the moment it
// is taken on, even one stamped from a clock 10 ms behind, is stored at
// least one of FAT's steps after it, on file systems that keep times to the
// nanosecond, the second and two seconds alike.
TEST(OwnWriteMark, NoLaterWriteIsStoredWithIt)
{
    const std::int64_t steps[] = {1, kSecond, 2 * kSecond};
    const timespec nows[] = {
        {1700000000, 0},       {1700000000, 5000000},   {1700000000, 999999999}, {1700000001, 0},
        {1700000001, 5000000}, {1700000001, 999999999}, {1700000002, 500000000}, {1700000003, 9999999},
    };
    for (const timespec& now : nows) {
        const timespec mark = VmOwnWriteMarkAt(now);
        SCOPED_TRACE(testing::Message() << "now " << now.tv_sec << "." << now.tv_nsec << ", mark " << mark.tv_sec);
        EXPECT_EQ(mark.tv_nsec, 0);
        EXPECT_EQ(mark.tv_sec % 2, 0);
        EXPECT_LE(Nanoseconds(mark), Nanoseconds(now) - 4 * kSecond);
        const std::int64_t writes[] = {Nanoseconds(now) - kSecond / 100, Nanoseconds(now), Nanoseconds(now) + 1,
                                       Nanoseconds(now) + 3 * kSecond};
        for (const std::int64_t step : steps) {
            EXPECT_EQ(Stored(Nanoseconds(mark), step), Nanoseconds(mark)) << "step " << step;
            for (const std::int64_t write : writes)
                EXPECT_GE(Stored(write, step), Nanoseconds(mark) + 2 * kSecond)
                    << "step " << step << ", write " << write;
        }
    }
}

// The mark goes through the descriptor as the modification time, and the
// access time stays; a descriptor that cannot take it says so.
TEST(OwnWriteMark, IsSetThroughTheDescriptor)
{
    vmtest::TestScratchFolder folder("own-write-mark");
    const std::string path = folder / "file";
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::write(fd, "data", 4), 4);
    const timespec accessed{1600000000, 123};
    const timespec times[2] = {accessed, {0, UTIME_OMIT}};
    ASSERT_EQ(::futimens(fd, times), 0);

    const timespec before = VmOwnWriteMark();
    EXPECT_TRUE(VmMarkOwnWrite(fd));
    const timespec after = VmOwnWriteMark();
    struct stat info {};
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(info.st_mtim.tv_nsec, 0);
    EXPECT_TRUE(info.st_mtim.tv_sec == before.tv_sec || info.st_mtim.tv_sec == after.tv_sec) << info.st_mtim.tv_sec;
    EXPECT_EQ(Nanoseconds(info.st_atim), Nanoseconds(accessed));

    const timespec mark{1500000000, 0};
    EXPECT_TRUE(VmMarkOwnWrite(fd, mark));
    ASSERT_EQ(::fstat(fd, &info), 0);
    EXPECT_EQ(Nanoseconds(info.st_mtim), Nanoseconds(mark));
    ::close(fd);
    EXPECT_FALSE(VmMarkOwnWrite(-1, mark));
}

}  // namespace
