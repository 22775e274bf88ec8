// covers CVmTranslationFile's direct transfers: aligned reads and writes that
// bypass the page cache mix with the buffered ones around them, byte for
// byte, and the file stays locked as opened.
#include "FileTranslationTestSupport.h"

#include "encryption/VmTranslationFile.h"
#include "platform/AlignedBuffer.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using namespace enctest;

namespace {

constexpr DWORD kBlock = static_cast<DWORD>(vmplat::kDirectIoAlignment);

TEST(VmTranslationFile, DirectAndBufferedTransfersSeeTheSameBytes)
{
    TempFolder folder;
    const std::string path = folder.Path("direct.bin");
    // Not a whole number of blocks: the last read ends short.
    Bytes expected = PatternBytes(8 * kBlock + 700, 3);
    WriteFileBytes(path, expected);

    CVmTranslationFile file;
    ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::ReadWrite), S_OK);
    file.SetDirect(true);
    CVmTranslationFile other;
    EXPECT_EQ(other.Open(path, CVmTranslationFile::Access::ReadWrite), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));

    vmplat::AlignedBuffer buffer = vmplat::MakeAlignedBuffer(4 * kBlock);
    ASSERT_TRUE(buffer);
    const Bytes aligned = PatternBytes(2 * kBlock, 4);
    const Bytes unaligned = PatternBytes(1000, 5);
    const struct {
        const char* what;
        LONGLONG offset;
        const BYTE* data;
        DWORD count;
    } writes[] = {
        {"aligned buffer, offset and size", kBlock, buffer.get(), 2 * kBlock},
        {"unaligned size", 4 * kBlock, buffer.get(), 1000},
        {"unaligned offset", 5 * kBlock + 17, buffer.get(), kBlock},
        {"unaligned buffer", 6 * kBlock, unaligned.data(), 512},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.what);
        if (w.data == buffer.get()) std::memcpy(buffer.get(), aligned.data(), w.count);
        ASSERT_EQ(file.WriteAt(w.offset, w.data, w.count), S_OK);
        std::copy(w.data, w.data + w.count, expected.begin() + w.offset);
    }
    ASSERT_EQ(file.Flush(), S_OK);
    EXPECT_EQ(file.CheckUnchanged(), S_OK);

    // Whole blocks into the aligned buffer (direct), and the same through a
    // buffer that is not aligned (buffered); the last read ends at the end
    // of the file.
    for (LONGLONG offset = 0; offset < static_cast<LONGLONG>(expected.size()); offset += 4 * kBlock) {
        SCOPED_TRACE("read at " + std::to_string(offset));
        const auto wanted = static_cast<DWORD>(std::min<LONGLONG>(4 * kBlock, expected.size() - offset));
        const Bytes want(expected.begin() + offset, expected.begin() + offset + wanted);
        DWORD read = 0;
        ASSERT_EQ(file.ReadAt(offset, buffer.get(), 4 * kBlock, read), S_OK);
        EXPECT_EQ(read, wanted);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), buffer.get()));
        Bytes plain(4 * kBlock + 1);
        ASSERT_EQ(file.ReadAt(offset, plain.data() + 1, 4 * kBlock, read), S_OK);
        EXPECT_EQ(read, wanted);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), plain.begin() + 1));
    }
    file.SetDirect(false);
    file.Close();
    EXPECT_EQ(ReadFileBytes(path), expected);
}

}  // namespace
