#include "platform/OtherWriters.h"

#include "platform/FileDescriptor.h"
#include "platform/WinError.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestFuseHeldFile.h"
#include "tests/support/TestScratchFolder.h"
#include "tests/support/TestWriterCheckWays.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>

namespace {

class OtherWritersTest : public testing::TestWithParam<vmplat::WriterCheckMode> {
protected:
    void SetUp() override { std::ofstream(File()) << "plain text"; }

    std::string File() const { return m_scratch / "file.txt"; }

    const vmtest::WriterCheckWay m_way{GetParam()};
    vmtest::TestScratchFolder m_scratch{"vmwriters"};
};

TEST_P(OtherWritersTest, AnotherProcessHoldingTheFileForWritingIsSeenAReaderIsNot)
{
    struct Row {
        const char* holder;
        int flags;
        DWORD expected;
    };
    const Row rows[] = {
        {"appending writer", O_WRONLY | O_APPEND, ERROR_SHARING_VIOLATION},
        {"reader and writer", O_RDWR, ERROR_SHARING_VIOLATION},
        {"reader", O_RDONLY, ERROR_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.holder);
        const vmtest::ChildHolder holder(File(), row.flags);
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(vmplat::CheckNoOtherWriter(File()), row.expected);
    }
    EXPECT_EQ(vmplat::CheckNoOtherWriter(File()), DWORD{ERROR_SUCCESS});
    // A path that does not open is the caller's open's to report.
    EXPECT_EQ(vmplat::CheckNoOtherWriter(m_scratch / "missing"), DWORD{ERROR_SUCCESS});
}

TEST_P(OtherWritersTest, ADescriptorOfThisProcessCountsAsWell)
{
    const vmplat::UniqueFd writer(::open(File().c_str(), O_WRONLY | O_CLOEXEC));
    ASSERT_TRUE(writer.Valid());
    EXPECT_EQ(vmplat::CheckNoOtherWriter(File()), DWORD{ERROR_SHARING_VIOLATION});
}

// The ways, and the table as an older kernel has it read (by a stat).
INSTANTIATE_TEST_SUITE_P(Ways, OtherWritersTest, vmtest::WriterCheckWays(), vmtest::WriterCheckWayName);
INSTANTIATE_TEST_SUITE_P(OlderKernels, OtherWritersTest, testing::Values(vmplat::WriterCheckMode::TableByStat),
                         [](const testing::TestParamInfo<vmplat::WriterCheckMode>&) { return std::string("Stat"); });

// A descriptor holds the file it opened, not its name: once another file
// takes the name, the writer of the old one does not refuse the new one, and
// a writer of the new one does; on an older kernel too.
TEST(WriterTable, AWriterHoldsTheFileItOpenedNotItsName)
{
    for (const auto mode : {vmplat::WriterCheckMode::TableOnly, vmplat::WriterCheckMode::TableByStat}) {
        const vmtest::WriterCheckWay way(mode);
        vmtest::TestScratchFolder scratch("vmwriters");
        const std::string file = scratch / "file.txt";
        std::ofstream(file) << "old";
        const vmtest::ChildHolder oldWriter(file, O_WRONLY | O_APPEND);
        ASSERT_TRUE(oldWriter.Held());
        EXPECT_EQ(vmplat::CheckNoOtherWriter(file), DWORD{ERROR_SHARING_VIOLATION});

        std::ofstream(scratch / "file.txt.new") << "new";
        ASSERT_EQ(std::rename((scratch / "file.txt.new").c_str(), file.c_str()), 0);
        EXPECT_EQ(vmplat::CheckNoOtherWriter(file), DWORD{ERROR_SUCCESS});

        const vmtest::ChildHolder newWriter(file, O_RDWR);
        ASSERT_TRUE(newWriter.Held());
        EXPECT_EQ(vmplat::CheckNoOtherWriter(file), DWORD{ERROR_SHARING_VIOLATION});
    }
}

// The table reads what a descriptor refers to from /proc, never from the
// file's own file system, which may be a stalled network or FUSE mount that
// would hold the job; and a file held through a mount of another mount
// namespace (a sandbox's view) is still seen. On an older kernel the stat
// that stands in takes what the kernel has cached.
TEST(WriterTable, AHeldFileIsSeenWithoutAskingItsFileSystem)
{
    vmtest::TestScratchFolder scratch("vmwriters");
    ASSERT_EQ(::mkdir((scratch / "mount").c_str(), 0700), 0);
    std::ofstream(scratch / "other") << "plain";
    const vmtest::FuseHeldFile held(scratch / "mount");
    if (!held.Ready()) GTEST_SKIP() << "no FUSE mount here: it needs root and /dev/fuse";

    for (const auto mode : {vmplat::WriterCheckMode::TableOnly, vmplat::WriterCheckMode::TableByStat}) {
        SCOPED_TRACE(mode == vmplat::WriterCheckMode::TableOnly ? "fdinfo" : "stat");
        const vmtest::WriterCheckWay way(mode);
        const std::uint32_t before = held.AttributeRequests();
        EXPECT_EQ(vmplat::CheckNoOtherWriter(scratch / "other"), DWORD{ERROR_SUCCESS});
        EXPECT_EQ(held.AttributeRequests(), before) << "the table asked the held file's file system";
        EXPECT_EQ(vmplat::CheckNoOtherWriter(held.Path()), DWORD{ERROR_SHARING_VIOLATION});
    }
}

// A job reads the table once: a writer that comes after its first look is
// not seen by it, a new job sees it.
TEST(WriterTableScope, TheTableIsReadOnceForAllTheFilesOfAJob)
{
    const vmtest::WriterCheckWay way(vmplat::WriterCheckMode::TableOnly);
    vmtest::TestScratchFolder scratch("vmwriters");
    std::ofstream(scratch / "first") << "1";
    std::ofstream(scratch / "second") << "2";
    {
        vmplat::WriterTableScope job;
        EXPECT_EQ(vmplat::WriterTableScope::Current(), &job);
        EXPECT_EQ(vmplat::CheckNoOtherWriter(scratch / "first"), DWORD{ERROR_SUCCESS});
        const vmtest::ChildHolder holder(scratch / "second", O_WRONLY | O_APPEND);
        ASSERT_TRUE(holder.Held());
        EXPECT_EQ(vmplat::CheckNoOtherWriter(scratch / "second"), DWORD{ERROR_SUCCESS});
        {
            vmplat::WriterTableScope next;
            EXPECT_EQ(vmplat::CheckNoOtherWriter(scratch / "second"), DWORD{ERROR_SHARING_VIOLATION});
        }
        EXPECT_EQ(vmplat::WriterTableScope::Current(), &job);
    }
    EXPECT_EQ(vmplat::WriterTableScope::Current(), nullptr);
}

}  // namespace
