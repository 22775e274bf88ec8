// Overwriting a file pass by pass and deleting it.
#include "encryption/erase/BmSecureDeleteFile.h"

#include "ZiVir/rtl/file/GoFile.h"
#include "encryption/erase/BmGutmannErase.h"
#include "encryption/erase/BmSimpleErase.h"
#include "encryption/erase/Bm_DoD_Erase.h"
#include "encryption/erase/Bm_DoD_II_Erase.h"
#include "encryption/erase/Bm_VSITR_Erase.h"
#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"
#include "tests/encryption/erase/EraseTestFiles.h"
#include "tests/encryption/erase/IoRecorder.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using erasetest::Bytes;
using erasetest::IoEvent;
using erasetest::IoRecorder;
using erasetest::IsUniform;
using erasetest::Original;
using erasetest::ReadAll;
using erasetest::WriteAll;

// Every test runs with this sector size, so one cluster is this size on any
// file system whose blocks are not larger.
constexpr DWORD kCluster = 4096;

// The pattern buffer written over and over up to length bytes.
Bytes Repeated(const Bytes& pattern, std::size_t length)
{
    // Tests BmSecureDeleteFile, which overwrites a file with every pass of a method, or of a
    // default method when given none, and then unlinks it. The fixture forces a 4096-byte sector
    // size and installs a hook called just before the unlink. The hook records the event, counts
    // calls and keeps the file's bytes, so tests see the final contents after the name is gone.
    // RecordingMethod wraps a method to snapshot the file before each pass request and copy each
    // pattern. Repeated turns a pattern into the expected file: the pattern tiled from offset 0
    // over the length rounded up to whole units. IoRecorder events check write order, sizes, flags
    // and flushes, while FailingMethod and refused opens check errors and what stays on disk.
    Bytes bytes(length);
    // The pattern must be non-empty; byte i takes pattern[i % size], so a 4096-byte pattern over
    // 8192 bytes appears twice in full.
    for (std::size_t i = 0; i < length; ++i) bytes[i] = pattern[i % pattern.size()];
    return bytes;
}

// Wraps a method and records, whenever the eraser asks for the next pass,
// what the file holds at that moment, and the pattern of every pass.
class RecordingMethod : public IBmSecureDeleteMethod {
public:
    RecordingMethod(IBmSecureDeleteMethod& inner, std::string path) : m_inner(inner), m_path(std::move(path)) {}

    BYTE* GetBuffer(DWORD size) override
    {
        // Size kept so NextPass copies exactly the bytes the eraser asked for.
        m_size = size;
        m_buffer = m_inner.GetBuffer(size);
        return m_buffer;
    }
    bool NextPass() override
    {
        IoRecorder::Mark({IoEvent::Kind::kPass});
        // Read before asking the inner method, so there is one snapshot more than passes. The
        // first holds the original bytes, and entry i + 1 holds the file after pass i.
        fileBeforePass.push_back(ReadAll(m_path));
        if (!m_inner.NextPass()) return false;
        // Copied after the inner NextPass has filled the buffer with this pass's pattern.
        passes.emplace_back(m_buffer, m_buffer + m_size);
        return true;
    }
    DWORD GetBufferSize() const override { return m_inner.GetBufferSize(); }
    bool Failed() const override { return m_inner.Failed(); }

    std::vector<Bytes> fileBeforePass;
    std::vector<Bytes> passes;

private:
    IBmSecureDeleteMethod& m_inner;
    std::string m_path;
    BYTE* m_buffer = nullptr;
    DWORD m_size = 0;
};

// A method that hands out the one pass of 0xAA and then fails to make the
// next, or has no memory for its buffer at all.
class FailingMethod : public IBmSecureDeleteMethod {
public:
    explicit FailingMethod(bool bufferFails) : m_bufferFails(bufferFails) {}

    BYTE* GetBuffer(DWORD size) override
    {
        BYTE* buffer = m_pass.GetBuffer(size);
        // The inner GetBuffer is still called so its pass table starts; only the pointer is
        // withheld, which the eraser meets as an allocation failure.
        return m_bufferFails ? nullptr : buffer;
    }
    bool NextPass() override
    {
        // CBmSimpleErase grants one 0xAA pass, so the second request sets m_failed and reports no
        // pass.
        if (m_pass.NextPass()) return true;
        m_failed = true;
        return false;
    }
    DWORD GetBufferSize() const override { return 0; }
    bool Failed() const override { return m_failed; }

private:
    bool m_bufferFails;
    CBmSimpleErase m_pass{0};
    bool m_failed = false;
};

class BmSecureDeleteTest : public testing::Test {
protected:
    void SetUp() override
    {
        struct statvfs vfs {};
        ASSERT_EQ(0, ::statvfs(m_dir.c_str(), &vfs));
        // The expected sizes round to 4096-byte clusters, which cannot hold when the file system's
        // own blocks are larger.
        if (vfs.f_bsize > kCluster) GTEST_SKIP() << "file system blocks larger than " << kCluster;
        ASSERT_TRUE(vmplat::SetSectorSizeOverride(kCluster));
        // Runs just before the unlink with the path being removed. It stores the bytes then in the
        // file, the only view of the final contents once the name is gone.
        SetBmSecureDeleteBeforeUnlinkHook([this](const std::string& path) {
            IoRecorder::Mark({IoEvent::Kind::kUnlink});
            ++m_unlinkCalls;
            m_atUnlink = ReadAll(path);
        });
    }
    void TearDown() override
    {
        // The hook captures this fixture, so it is cleared before the fixture goes.
        SetBmSecureDeleteBeforeUnlinkHook({});
        vmplat::SetSectorSizeOverride(0);
    }

    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    std::string Create(const std::string& name, const Bytes& bytes) const
    {
        const std::string path = PathOf(name);
        WriteAll(path, bytes);
        return path;
    }

    static bool Erase(const std::string& path, IBmSecureDeleteMethod* method)
    {
        // Cleared first so GetLastError afterwards shows only what this erase set.
        SetLastError(0);
        return BmSecureDeleteFile(vmplat::Utf8ToWide(path), method);
    }

    static bool Exists(const std::string& path)
    {
        struct stat st {};
        // lstat, so a symbolic link counts as existing on its own, not through its target.
        return ::lstat(path.c_str(), &st) == 0;
    }

    vmtest::TestScratchFolder m_folder{"bmerase"};
    const std::string m_dir = m_folder.Path();
    int m_unlinkCalls = 0;
    std::optional<Bytes> m_atUnlink;
};

struct DeleteMethodCase {
    const char* name;
    std::function<std::unique_ptr<IBmSecureDeleteMethod>()> make;
    // Number of passes in the method's table, checked against the patterns recorded.
    std::size_t passCount;
};

template <class Method>
std::unique_ptr<IBmSecureDeleteMethod> MakeWithClusterBuffer()
{
    // Built with buffer size 0, which the test below shows gives one-cluster patterns.
    return std::make_unique<Method>(0);
}

class BmSecureDeleteMethodTest : public BmSecureDeleteTest, public testing::WithParamInterface<DeleteMethodCase> {};

TEST_P(BmSecureDeleteMethodTest, EveryPassCoversTheWholeFileFromOffsetZero)
{
    // 4096 + 904 = 5000 bytes span two clusters, so each pass writes 8192 bytes.
    constexpr std::size_t kSize = kCluster + 904;  // the last cluster only partly used
    constexpr std::size_t kWritten = 2 * kCluster;
    const std::string path = Create("secret.txt", Original(kSize));
    const auto inner = GetParam().make();
    RecordingMethod method(*inner, path);

    ASSERT_TRUE(Erase(path, &method));
    EXPECT_FALSE(Exists(path));

    ASSERT_EQ(GetParam().passCount, method.passes.size());
    // One more snapshot than passes: the final request that finds no pass left also reads the
    // file.
    ASSERT_EQ(method.passes.size() + 1, method.fileBeforePass.size());
    EXPECT_EQ(Original(kSize), method.fileBeforePass[0]);
    for (std::size_t i = 0; i < method.passes.size(); ++i) {
        SCOPED_TRACE("pass " + std::to_string(i));
        // Every pattern is one cluster long, the unit for a method built with size 0.
        EXPECT_EQ(kCluster, method.passes[i].size());
        EXPECT_EQ(Repeated(method.passes[i], kWritten), method.fileBeforePass[i + 1]);
    }
    // What is left just before the name goes: the last pass, over the whole
    // length rounded up to whole clusters.
    ASSERT_EQ(1, m_unlinkCalls);
    EXPECT_EQ(Repeated(method.passes.back(), kWritten), *m_atUnlink);
}

INSTANTIATE_TEST_SUITE_P(Methods, BmSecureDeleteMethodTest,
                         testing::Values(DeleteMethodCase{"Simple", MakeWithClusterBuffer<CBmSimpleErase>, 1},
                                         DeleteMethodCase{"DoD", MakeWithClusterBuffer<CBm_DoD_Erase>, 3},
                                         DeleteMethodCase{"DoD_II", MakeWithClusterBuffer<CBm_DoD_II_Erase>, 6},
                                         DeleteMethodCase{"VSITR", MakeWithClusterBuffer<CBm_VSITR_Erase>, 7},
                                         DeleteMethodCase{"Gutmann", MakeWithClusterBuffer<CBmGutmannErase>, 35}),
                         [](const testing::TestParamInfo<DeleteMethodCase>& param) { return param.param.name; });

constexpr std::size_t kMiB = 1u << 20;

// Files larger than one write, of sizes that are no multiple of it.
struct ExtentCase {
    const char* name;
    DWORD methodBufferSize;
    std::size_t fileSize;
    std::size_t written;  // what every pass covers: whole units from offset 0
};

class BmSecureDeleteExtentTest : public BmSecureDeleteTest, public testing::WithParamInterface<ExtentCase> {};

TEST_P(BmSecureDeleteExtentTest, EveryPassRepeatsThePatternUpToTheLastWholeUnit)
{
    const ExtentCase& c = GetParam();
    const std::string path = Create("large.bin", Original(c.fileSize));
    CBm_DoD_Erase inner(c.methodBufferSize);
    RecordingMethod method(inner, path);

    ASSERT_TRUE(Erase(path, &method));
    EXPECT_FALSE(Exists(path));

    ASSERT_EQ(3u, method.passes.size());
    for (std::size_t i = 0; i < method.passes.size(); ++i) {
        SCOPED_TRACE("pass " + std::to_string(i));
        ASSERT_EQ(c.written, method.fileBeforePass[i + 1].size());
        EXPECT_TRUE(Repeated(method.passes[i], c.written) == method.fileBeforePass[i + 1]);
    }
    ASSERT_TRUE(m_atUnlink.has_value());
    EXPECT_TRUE(Repeated(method.passes.back(), c.written) == *m_atUnlink);
}

// With 4096-byte clusters, 1 MiB + 1 rounds up to 1 MiB + 4096, 3 MiB - 4095 rounds to 3 MiB, and
// 2 MiB stays. With a 12288-byte unit, 2621440 + 5000 = 2626440 bytes need 213.7 units, so 214
// units of three clusters.
INSTANTIATE_TEST_SUITE_P(Sizes, BmSecureDeleteExtentTest,
                         testing::Values(ExtentCase{"OneBytePastAWholeWrite", 0, kMiB + 1, kMiB + kCluster},
                                         ExtentCase{"PartClusterInTheLastWrite", 0, 3 * kMiB - kCluster + 1, 3 * kMiB},
                                         ExtentCase{"WholeWrites", 0, 2 * kMiB, 2 * kMiB},
                                         // Three clusters do not divide 1 MiB: the writes must
                                         // still keep the pattern's phase from one to the next.
                                         ExtentCase{"MethodUnitOfThreeClusters", 3 * kCluster, 5 * kMiB / 2 + 5000,
                                                    214 * 3 * kCluster}),
                         [](const testing::TestParamInfo<ExtentCase>& param) { return param.param.name; });

// Whether the erase's open with direct I/O succeeds for files in this folder.
bool AcceptsDirectIo(const std::string& path)
{
    // Some file systems refuse O_DIRECT at open; the eraser's writes are then expected without
    // that flag.
    const int fd = ::open(path.c_str(), O_WRONLY | O_DIRECT | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd >= 0;
}

TEST_F(BmSecureDeleteTest, EachPassReachesTheDeviceInLargeWritesBeforeTheNextPatternOrTheUnlink)
{
    // 2.5 MiB + 100 bytes end in a partly used cluster, so each pass covers 2.5 MiB + 4096.
    constexpr std::size_t kSize = 5 * kMiB / 2 + 100;
    constexpr std::uint64_t kWritten = 5 * kMiB / 2 + kCluster;
    const std::string path = Create("large.bin", Original(kSize));
    const bool direct = AcceptsDirectIo(path);
    CBm_DoD_Erase inner(0);
    RecordingMethod method(inner, path);

    std::vector<IoEvent> events;
    {
        IoRecorder recorder;
        ASSERT_TRUE(Erase(path, &method));
        events = recorder.Events();
    }

    // Each pass: writes in order from offset 0 to the end, none below 1 MiB
    // but the last, none waiting for the device on its own, then one flush
    // and nothing else before the next pattern is asked for.
    auto event =
        std::find_if(events.begin(), events.end(), [](const IoEvent& e) { return e.kind == IoEvent::Kind::kPass; });
    // Walks the recorded events from the first pass marker; each pass must be its marker, its
    // writes and one flush.
    for (int pass = 0; pass < 3; ++pass) {
        SCOPED_TRACE("pass " + std::to_string(pass));
        ASSERT_TRUE(event != events.end() && event->kind == IoEvent::Kind::kPass);
        std::uint64_t covered = 0;
        for (++event; event != events.end() && event->kind == IoEvent::Kind::kWrite; ++event) {
            // Each write starts where the previous one ended, so together they cover 0 to kWritten
            // without gap or overlap.
            EXPECT_EQ(covered, event->offset);
            // Only the write reaching the end may be smaller than 1 MiB.
            if (event->offset + event->size < kWritten) {
                EXPECT_GE(event->size, kMiB);
            }
            EXPECT_EQ(direct, (event->flags & O_DIRECT) != 0);
            // No write waits on its own for the device; the single flush after the pass does that.
            EXPECT_EQ(0, event->flags & O_DSYNC);
            covered += event->size;
        }
        EXPECT_EQ(kWritten, covered);
        ASSERT_TRUE(event != events.end() && event->kind == IoEvent::Kind::kFlush);
        ++event;
    }
    // The call that finds no pass left, then the unlink.
    ASSERT_EQ(2, events.end() - event);
    EXPECT_EQ(IoEvent::Kind::kPass, event[0].kind);
    EXPECT_EQ(IoEvent::Kind::kUnlink, event[1].kind);
}

TEST_F(BmSecureDeleteTest, OneByteFileGetsOneClusterOfTheSimplePattern)
{
    // One byte still gets one whole cluster of 0xAA written before the unlink.
    const std::string path = Create("one.bin", {0x42});
    CBmSimpleErase method(0);

    EXPECT_TRUE(Erase(path, &method));
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(m_atUnlink.has_value());
    EXPECT_EQ(Bytes(kCluster, 0xAA), *m_atUnlink);
}

TEST_F(BmSecureDeleteTest, MethodBufferSizeSetsTheWriteSize)
{
    const std::string path = Create("sized.bin", Original(3 * kCluster + 1));
    // Built with two clusters: 3 clusters + 1 byte rounds up to four clusters, a whole number of
    // 8192-byte units, all 0xAA after VSITR's last pass.
    CBm_VSITR_Erase method(2 * kCluster);

    EXPECT_TRUE(Erase(path, &method));
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(m_atUnlink.has_value());
    EXPECT_EQ(Bytes(4 * kCluster, 0xAA), *m_atUnlink);
}

TEST_F(BmSecureDeleteTest, EmptyFileIsDeletedWithoutWrites)
{
    const std::string path = Create("empty.bin", {});
    CBm_DoD_Erase method(0);

    EXPECT_TRUE(Erase(path, &method));
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(m_atUnlink.has_value());
    // Zero length means no pass writes anything, but the hook still ran, so the file went through
    // the normal unlink.
    EXPECT_TRUE(m_atUnlink->empty());
}

TEST_F(BmSecureDeleteTest, NoMethodMeansThreePassesEndingInRandomBytes)
{
    const std::string path = Create("default.bin", Original(100));

    EXPECT_TRUE(Erase(path, nullptr));
    EXPECT_FALSE(Exists(path));
    ASSERT_TRUE(m_atUnlink.has_value());
    // 100 bytes round up to one 4096-byte cluster.
    ASSERT_EQ(kCluster, m_atUnlink->size());
    EXPECT_FALSE(IsUniform(*m_atUnlink, m_atUnlink->front()));
    // The final bytes over the old content differ from it.
    EXPECT_NE(Original(100), Bytes(m_atUnlink->begin(), m_atUnlink->begin() + 100));
}

TEST_F(BmSecureDeleteTest, FailureAfterTheOpenStillDeletesTheFile)
{
    // false: the one 0xAA pass is written and the second request fails; true: there is no buffer
    // at all.
    for (const bool bufferFails : {false, true}) {
        SCOPED_TRACE(bufferFails ? "no buffer" : "second pass fails");
        m_atUnlink.reset();
        const std::string path = Create("failing.bin", Original(10));
        FailingMethod method(bufferFails);

        EXPECT_FALSE(Erase(path, &method));
        // Either failure leaves an error set, yet the file is still unlinked.
        EXPECT_NE(0u, GetLastError());
        EXPECT_FALSE(Exists(path));
        ASSERT_TRUE(m_atUnlink.has_value());
        // The pass that was made before the failure did reach the file.
        if (!bufferFails) {
            EXPECT_EQ(Bytes(kCluster, 0xAA), *m_atUnlink);
        }
    }
    // The loop ends with bufferFails true, so this is the error from the missing buffer.
    EXPECT_EQ(ERROR_NOT_ENOUGH_MEMORY, GetLastError());
}

TEST_F(BmSecureDeleteTest, RefusedOpenLeavesEverythingAlone)
{
    const Bytes content = Original(5000);
    struct Case {
        const char* name;
        // Makes the path to erase; the file at PathOf("victim") must stay as
        // it is. Returns something to keep alive during the erase.
        std::function<std::shared_ptr<void>(std::string&)> prepare;
        DWORD error;  // 0: any error
    };
    const std::vector<Case> cases = {
        {"read-only file",
         [&, this](std::string& path) {
             path = Create("victim", content);
             // Only read bits are left, so the eraser's open for writing is refused.
             fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return std::shared_ptr<void>();
         },
         ERROR_ACCESS_DENIED},
        {"missing file",
         [&, this](std::string& path) {
             Create("victim", content);
             path = PathOf("missing");
             return std::shared_ptr<void>();
         },
         ERROR_FILE_NOT_FOUND},
        {"file held open by another opener",
         [&, this](std::string& path) {
             path = Create("victim", content);
             // Opened for reading and kept alive in keep until after the erase, so the erase meets
             // a file already open.
             auto reader = std::make_shared<CGoFile>();
             EXPECT_EQ(0, reader->Open(path.c_str(), CGoFile::kModeRead));
             return std::shared_ptr<void>(reader);
         },
         ERROR_SHARING_VIOLATION},
        {"symbolic link",
         [&, this](std::string& path) {
             const std::string target = Create("victim", content);
             path = PathOf("link");
             fs::create_symlink(target, path);
             return std::shared_ptr<void>();
         },
         0},
        {"folder",
         [&, this](std::string& path) {
             Create("victim", content);
             path = m_dir;
             return std::shared_ptr<void>();
         },
         0},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string path;
        {
            // keep holds what prepare returned until the block ends, past the erase and its error
            // check.
            const std::shared_ptr<void> keep = c.prepare(path);
            CBmSimpleErase method(0);
            EXPECT_FALSE(Erase(path, &method));
            const DWORD error = GetLastError();
            if (c.error != 0) {
                EXPECT_EQ(c.error, error);
            } else {
                EXPECT_NE(0u, error);
            }
        }
        // m_unlinkCalls is never reset between cases, so 0 here means no case reached the unlink.
        EXPECT_EQ(0, m_unlinkCalls);
        EXPECT_EQ(content, ReadAll(PathOf("victim")));
        // The erased path, link or folder is still there, except for the name that never existed.
        EXPECT_TRUE(path == PathOf("missing") || Exists(path));

        std::error_code ignored;
        fs::remove(PathOf("link"), ignored);
        // Write permission is restored so the read-only victim can be removed before the next
        // case.
        fs::permissions(PathOf("victim"), fs::perms::owner_write, fs::perm_options::add, ignored);
        fs::remove(PathOf("victim"), ignored);
    }
}

TEST_F(BmSecureDeleteTest, NameTakenByAnotherFileDuringTheEraseIsNotDeleted)
{
    const std::string path = Create("erased.bin", Original(10));
    const std::string other = Create("other.bin", Original(20));
    // Replaces SetUp's hook. Just before the unlink, another file is renamed onto the erased name,
    // so the name no longer refers to the file that was overwritten.
    SetBmSecureDeleteBeforeUnlinkHook([&](const std::string& erased) { std::rename(other.c_str(), erased.c_str()); });
    CBmSimpleErase method(0);

    EXPECT_FALSE(Erase(path, &method));
    // The erase fails, and the replacing file keeps its 20 bytes under the name.
    EXPECT_EQ(Original(20), ReadAll(path));
}

}  // namespace
