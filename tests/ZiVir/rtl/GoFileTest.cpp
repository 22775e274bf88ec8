// covers GoFile, its field objects (GoFileField) and GoFileIOException
#include "ZiVir/rtl/file/GoFile.h"

#include "ZiVir/rtl/except/GoFileIOException.h"
#include "ZiVir/rtl/file/GoFileField.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <future>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Files of this process cannot grow while it lives: every write fails as past
// the largest file a file system holds (EFBIG; the signal that would end the
// process is ignored).
class NoRoomToWrite {
public:
    // Lowers the soft RLIMIT_FSIZE to 0 and ignores SIGXFSZ, so a write that would grow a file
    // fails with EFBIG. The destructor restores the saved limit and the previous handler.
    NoRoomToWrite()
    {
        getrlimit(RLIMIT_FSIZE, &m_saved);
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = m_saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoRoomToWrite()
    {
        setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_handler);
    }
    NoRoomToWrite(const NoRoomToWrite&) = delete;
    NoRoomToWrite& operator=(const NoRoomToWrite&) = delete;

private:
    rlimit m_saved{};
    // Holds SIG_DFL until the constructor stores the previous handler.
    void (*m_handler)(int) = SIG_DFL;
};

class GoFileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return m_dir + "/" + name; }

    static void WriteRaw(const std::string& path, const std::string& bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    static std::string ReadRaw(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // A file holding the bytes, open for reading.
    void OpenWith(CGoFile& file, const std::string& bytes)
    {
        // Each call writes a fresh numbered file, so several inputs in one test do not overwrite
        // each other.
        const std::string path = PathOf("input" + std::to_string(m_inputs++));
        WriteRaw(path, bytes);
        ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeRead));
    }
    static std::string Pattern(size_t size)
    {
        std::string bytes(size, '\0');
        // The i >> 9 term makes each 512-byte block differ: byte 0 is 0, while byte 512 is (3584
        // mod 256) ^ 1 = 1. A read at a wrong offset therefore shows up in the compare.
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7) ^ (i >> 9));
        return bytes;
    }

    vmtest::TestScratchFolder m_folder{"gofile"};
    const std::string m_dir = m_folder.Path();
    int m_inputs = 0;
};

TEST_F(GoFileTest, MissingFileFailsToOpen)
{
    CGoFile file;
    SetLastError(0);
    // Open returns 1 on failure and sets the error flag, and Read on the unopened file then
    // delivers nothing.
    EXPECT_EQ(1, file.Open(PathOf("missing").c_str(), CGoFile::kModeRead));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ(1, file.IsError());
    char byte = 0;
    EXPECT_EQ(0u, file.Read(&byte, 1));
    EXPECT_EQ(1, file.Open(m_dir.c_str(), CGoFile::kModeRead)) << "a folder is no file";
    EXPECT_EQ(1, file.Open(PathOf("x").c_str(), 3)) << "no such mode";
}

TEST_F(GoFileTest, OnlyRegularFilesOpenAndAFifoIsNotWaitedOn)
{
    const std::string fifo = PathOf("fifo");
    ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
    for (int mode : {CGoFile::kModeRead, CGoFile::kModeWrite}) {
        SCOPED_TRACE(mode);
        CGoFile file;
        // The open runs on another thread with a 20 second wait, because a blocking open of a FIFO
        // with no other end would hang the test.
        auto opened = std::async(std::launch::async, [&] {
            const int result = file.Open(fifo.c_str(), mode);
            return std::make_pair(result, GetLastError());
        });
        if (opened.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Give the waiting open its other end, so the test can end.
            const int other = open(fifo.c_str(), (mode == CGoFile::kModeRead ? O_WRONLY : O_RDONLY) | O_NONBLOCK);
            // The helper open uses O_NONBLOCK so that it cannot hang itself; once it gives the
            // FIFO its other end, the waiting open can finish.
            opened.wait();
            if (other >= 0) close(other);
            FAIL() << "the open waited on a FIFO";
        }
        const auto [result, error] = opened.get();
        // A FIFO is refused with ERROR_ACCESS_DENIED in both modes, and the open returns without
        // waiting.
        EXPECT_EQ(1, result);
        EXPECT_EQ(ERROR_ACCESS_DENIED, error);
    }
    CGoFile device;
    EXPECT_EQ(1, device.Open("/dev/null", CGoFile::kModeRead)) << "a device is no file";
}

// The files of this class are the program's own: a link at the name is not
// followed, neither to read another file nor to truncate it.
TEST_F(GoFileTest, ALinkAtTheNameIsNotFollowed)
{
    const std::string target = PathOf("target");
    {
        std::ofstream out(target);
        out << "someone's file";
    }
    ASSERT_EQ(0, symlink(target.c_str(), PathOf("link").c_str()));
    for (int mode : {CGoFile::kModeRead, CGoFile::kModeWrite}) {
        SCOPED_TRACE(mode);
        CGoFile file;
        EXPECT_EQ(1, file.Open(PathOf("link").c_str(), mode));
        EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    }
    std::ifstream in(target);
    std::string text;
    std::getline(in, text);
    // The write-mode attempt through the link did not truncate the target.
    EXPECT_EQ("someone's file", text);
}

TEST_F(GoFileTest, WritesThroughTheBufferOnClose)
{
    const std::string path = PathOf("ten");
    CGoFile file;
    ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeWrite));
    EXPECT_EQ(10u, file.Write("0123456789", 10));
    EXPECT_EQ(10u, file.GetPosition());
    // Write only copies into the buffer; the bytes reach the file when Close writes them out.
    EXPECT_EQ("", ReadRaw(path)) << "still in the buffer";
    char byte = 0;
    EXPECT_EQ(0u, file.Read(&byte, 1)) << "no reading in write mode";
    file.Close();
    EXPECT_EQ(0, file.IsError());
    EXPECT_EQ("0123456789", ReadRaw(path));

    ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeRead));
    EXPECT_EQ(0u, file.Write("x", 1)) << "no writing in read mode";
    // The same object reopens for reading after Close, and GetSize reports the 10 bytes written.
    EXPECT_EQ(10u, file.GetSize());
}

TEST_F(GoFileTest, WriterExcludesOtherOpenersAndTruncatesOnlyWhenAlone)
{
    const std::string path = PathOf("shared");
    WriteRaw(path, "old content");
    {
        CGoFile reader1;
        CGoFile reader2;
        ASSERT_EQ(0, reader1.Open(path.c_str(), CGoFile::kModeRead));
        ASSERT_EQ(0, reader2.Open(path.c_str(), CGoFile::kModeRead)) << "readers share";
        CGoFile writer;
        // Two readers share the file, but a writer is refused with ERROR_SHARING_VIOLATION, and
        // the refused writer has not truncated the content.
        EXPECT_EQ(1, writer.Open(path.c_str(), CGoFile::kModeWrite));
        EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
        EXPECT_EQ("old content", ReadRaw(path)) << "a refused writer truncates nothing";
    }
    CGoFile writer;
    ASSERT_EQ(0, writer.Open(path.c_str(), CGoFile::kModeWrite));
    EXPECT_EQ("", ReadRaw(path)) << "opening for writing truncates";
    CGoFile other;
    // While a writer holds the file, both a reader and a second writer are refused; after Close, a
    // reader gets in.
    EXPECT_EQ(1, other.Open(path.c_str(), CGoFile::kModeRead));
    EXPECT_EQ(ERROR_SHARING_VIOLATION, GetLastError());
    EXPECT_EQ(1, other.Open(path.c_str(), CGoFile::kModeWrite));
    writer.Close();
    EXPECT_EQ(0, other.Open(path.c_str(), CGoFile::kModeRead));
}

TEST_F(GoFileTest, ReadOnlyFileRefusesWriting)
{
    const std::string path = PathOf("readonly");
    WriteRaw(path, "keep");
    // Mode 0444 makes a write open fail with ERROR_ACCESS_DENIED and leaves the content as it was,
    // while a read open still succeeds.
    ASSERT_EQ(0, chmod(path.c_str(), 0444));
    CGoFile file;
    EXPECT_EQ(1, file.Open(path.c_str(), CGoFile::kModeWrite));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    EXPECT_EQ("keep", ReadRaw(path));
    EXPECT_EQ(0, file.Open(path.c_str(), CGoFile::kModeRead));
}

TEST_F(GoFileTest, EndOfFileSetsTheErrorFlagUntilASeek)
{
    CGoFile file;
    OpenWith(file, "0123456789");
    char buffer[16] = {};
    EXPECT_EQ(10u, file.Read(buffer, 10));
    EXPECT_EQ(0, file.IsError()) << "reading up to the end is no error yet";
    // The flag is set only by a read that asks past the end, not by one that stops exactly at it.
    EXPECT_EQ(0u, file.Read(buffer, 1));
    EXPECT_EQ(1, file.IsError());
    EXPECT_EQ(0u, file.Read(buffer, 1));
    // Origin 0 seeks from the start, and the seek clears the flag.
    file.Seek(2, 0);
    EXPECT_EQ(0, file.IsError());
    // From position 2, 12 bytes are requested and the 8 that remain are delivered, which sets the
    // flag again.
    EXPECT_EQ(8u, file.Read(buffer, 12)) << "a short read at the end";
    EXPECT_EQ(1, file.IsError());
    EXPECT_EQ(0, std::memcmp(buffer, "23456789", 8));
}

TEST_F(GoFileTest, ReadsAcrossTheBuffer)
{
    const std::string data = Pattern(600000);
    CGoFile file;
    OpenWith(file, data);

    // Small reads that straddle the 256 KiB refills.
    std::string read;
    // Reading stops at the first read that returns 0; 600000 bytes take several refills of the
    // buffer.
    std::vector<char> chunk(777);
    while (DWORD got = file.Read(chunk.data(), static_cast<DWORD>(chunk.size()))) read.append(chunk.data(), got);
    EXPECT_EQ(1, file.IsError());
    EXPECT_TRUE(read == data);
    EXPECT_EQ(data.size(), file.GetPosition());

    // A request larger than the buffer takes what is buffered, then the rest
    // straight from the file.
    file.Seek(0, 0);
    std::vector<char> big(CGoFile::kBufferSize + 40000);
    ASSERT_EQ(100u, file.Read(big.data(), 100));
    ASSERT_EQ(big.size(), file.Read(big.data(), static_cast<DWORD>(big.size())));
    EXPECT_EQ(0, std::memcmp(big.data(), data.data() + 100, big.size()));
    EXPECT_EQ(100 + big.size(), file.GetPosition());
    std::vector<char> rest(data.size());
    // The remainder is 600000 - 100 - (kBufferSize + 40000). Unlike the buffered short read
    // earlier, this short read goes to the file directly and leaves the flag clear; only the next
    // 1-byte read sets it.
    const DWORD left = static_cast<DWORD>(data.size() - file.GetPosition());
    EXPECT_EQ(left, file.Read(rest.data(), static_cast<DWORD>(rest.size())));
    EXPECT_EQ(0, std::memcmp(rest.data(), data.data() + 100 + big.size(), left));
    EXPECT_EQ(0, file.IsError()) << "the direct read delivered bytes";
    EXPECT_EQ(0u, file.Read(rest.data(), 1));
    EXPECT_EQ(1, file.IsError());
}

TEST_F(GoFileTest, SeekUsesTheLogicalPosition)
{
    const std::string data = Pattern(1000);
    CGoFile file;
    OpenWith(file, data);
    char byte = 0;
    char buffer[10];
    ASSERT_EQ(10u, file.Read(buffer, 10));  // the whole file is buffered now
    // Origin 1 counts from the logical position 10, not from the end of what was buffered, so the
    // result is 15.
    file.Seek(5, 1);
    EXPECT_EQ(15u, file.GetPosition());
    ASSERT_EQ(1u, file.Read(&byte, 1));
    EXPECT_EQ(data[15], byte);
    // Origin 2 counts from the end: 1000 - 3 = 997.
    file.Seek(-3, 2);
    EXPECT_EQ(997u, file.GetPosition());
    ASSERT_EQ(3u, file.Read(buffer, 3));
    EXPECT_EQ(0, std::memcmp(buffer, data.data() + 997, 3));

    // A target before byte 0 sets the flag and keeps the position at 1000, where the last read
    // stopped; an unknown origin such as 7 also sets the flag.
    file.Seek(-2000, 1);
    EXPECT_EQ(1, file.IsError()) << "before the start of the file";
    EXPECT_EQ(1000u, file.GetPosition());
    file.Seek(0, 7);
    EXPECT_EQ(1, file.IsError());
}

TEST_F(GoFileTest, SeekInWriteModeWritesOutTheBufferFirst)
{
    const std::string path = PathOf("holes");
    CGoFile file;
    ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeWrite));
    file.Write("abc", 3);
    // Seek64 moves to absolute offset 10. The 3 buffered bytes are written out first, and the gap
    // later reads back as zeros.
    file.Seek64(10);
    EXPECT_EQ(0, file.IsError());
    EXPECT_EQ(10u, file.GetPosition());
    file.Write("x", 1);
    file.Seek(-1, 2);  // the end as the file has it after the write-out
    EXPECT_EQ(10u, file.GetPosition());
    file.Write("y", 1);
    file.Close();
    // The result is abc, seven zero bytes at offsets 3 to 9, then y at offset 10, which overwrote
    // the x.
    EXPECT_EQ(std::string("abc\0\0\0\0\0\0\0y", 11), ReadRaw(path));
}

TEST_F(GoFileTest, FailedWritesSetTheErrorFlag)
{
    const std::string full = PathOf("full");
    NoRoomToWrite noRoom;
    {
        CGoFile file;
        ASSERT_EQ(0, file.Open(full.c_str(), CGoFile::kModeWrite));
        EXPECT_EQ(10u, file.Write("0123456789", 10)) << "buffered";
        EXPECT_EQ(0, file.IsError());
        // Flush tries to write out the 10 buffered bytes and fails; the flag is set and the error
        // shows up as ERROR_FILE_TOO_LARGE.
        file.Flush();
        EXPECT_EQ(1, file.IsError());
        EXPECT_EQ(ERROR_FILE_TOO_LARGE, GetLastError());
        EXPECT_EQ(0u, file.Write("x", 1)) << "nothing more once the flag is set";
        file.Seek(0, 0);
        EXPECT_EQ(0, file.IsError()) << "a seek after the loss starts afresh";
    }
    {
        CGoFile file;
        ASSERT_EQ(0, file.Open(full.c_str(), CGoFile::kModeWrite));
        // A write one byte larger than the buffer returns 0 at once and sets the flag, instead of
        // being held for a later write-out.
        std::vector<char> big(CGoFile::kBufferSize + 1, 'z');
        EXPECT_EQ(0u, file.Write(big.data(), static_cast<DWORD>(big.size())));
        EXPECT_EQ(1, file.IsError());
    }
    {
        CGoFile file;
        ASSERT_EQ(0, file.Open(full.c_str(), CGoFile::kModeWrite));
        file.Write("0123456789", 10);
        file.Close();
        EXPECT_EQ(1, file.IsError()) << "the write-out at close failed";
    }
    {
        CGoFile file;
        ASSERT_EQ(0, file.Open(full.c_str(), CGoFile::kModeWrite));
        file.Write("0123456789", 10);
        file.Seek(0, 0);
        EXPECT_EQ(1, file.IsError()) << "a seek does not hide the bytes its write-out lost";
    }
}

TEST_F(GoFileTest, Seek64BeyondFourGiB)
{
    // 5 GiB, beyond what 32 bits can hold.
    constexpr ULONGLONG kFar = 5ULL << 30;
    const std::string path = PathOf("sparse");
    {
        CGoFile file;
        ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeWrite));
        file.Write("head", 4);
        file.Seek64(kFar);
        // A file system without large offsets or files makes the test skip rather than fail.
        if (file.IsError()) GTEST_SKIP() << "the file system refuses offsets beyond 4 GiB";
        EXPECT_EQ(kFar, file.GetPosition());
        file.Write("tail", 4);
        file.Close();
        if (file.IsError()) GTEST_SKIP() << "the file system refuses files beyond 4 GiB";
    }
    CGoFile file;
    ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeRead));
    EXPECT_EQ(kFar + 4, file.GetSize64());
    // GetSize returns the size cut to 32 bits: 5 GiB + 4 becomes 1 GiB + 4.
    EXPECT_EQ(static_cast<DWORD>(kFar + 4), file.GetSize());
    char buffer[4];
    ASSERT_EQ(4u, file.Read(buffer, 4));  // fills the buffer with the hole's zeros
    EXPECT_EQ(0, std::memcmp(buffer, "head", 4));
    file.Seek64(kFar);
    EXPECT_EQ(0, file.IsError());
    EXPECT_EQ(kFar, file.GetPosition());
    ASSERT_EQ(4u, file.Read(buffer, 4));
    EXPECT_EQ(0, std::memcmp(buffer, "tail", 4)) << "the read-ahead of the old place is dropped";
    EXPECT_EQ(kFar + 4, file.GetPosition());
    // Going back 8 from 5 GiB + 4 gives 5 GiB - 4, a value that 32-bit arithmetic would wrap.
    file.Seek(-8, 1);
    EXPECT_EQ(kFar - 4, file.GetPosition()) << "relative seeks keep 64 bits";
    EXPECT_EQ(0, file.IsError());
}

TEST_F(GoFileTest, DeleteAndWidePaths)
{
    const std::string utf8Path = PathOf("gr\xC3\xBC\xC3\x9F-\xE4\xB8\x96.txt");
    // The narrow path with bytes beyond ASCII is opened through its wide form, and GetPath gives
    // back the narrow text.
    const std::wstring widePath = vmplat::Utf8ToWide(utf8Path);
    CGoFile file;
    ASSERT_EQ(0, file.Open(widePath.c_str(), CGoFile::kModeWrite));
    EXPECT_EQ(utf8Path, file.GetPath());
    file.Write("w", 1);
    file.Close();
    EXPECT_EQ("w", ReadRaw(utf8Path));
    // Delete removes the file by its stored path even after Close; a second call returns FALSE
    // with ERROR_FILE_NOT_FOUND.
    EXPECT_EQ(TRUE, file.Delete());
    EXPECT_FALSE(std::filesystem::exists(utf8Path));
    EXPECT_EQ(FALSE, file.Delete());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

// ---- field objects ----

TEST_F(GoFileTest, DelimitedNumberFieldsNeedTheirDelimiter)
{
    CGoFile file;
    OpenWith(file, "42,7");
    DWORD value = 0;
    // Width 0 means the field is read up to its delimiter, here ','.
    file >> CGoTextDWordField(&value, 0, ',');
    EXPECT_EQ(42u, value);
    file >> CGoTextDWordField(&value, 0, ',');
    // A missing delimiter, here at the end of the file, stores 0xFFFFFFFF instead of the digits
    // read; a third read at the end overwrites 5 the same way.
    EXPECT_EQ(0xFFFFFFFFu, value) << "the last field lacks its delimiter";
    value = 5;
    file >> CGoTextDWordField(&value, 0, ',');
    EXPECT_EQ(0xFFFFFFFFu, value);
}

TEST_F(GoFileTest, NumberFieldTable)
{
    struct Case {
        std::string bytes;
        char kind;  // D DWORD, W WORD, B BYTE, F double
        int width;
        double expected;
    };
    // Each row gives the bytes, the field kind, the width and the expected value. DWORD input out
    // of range, such as -1 or 4294967296, gives 0xFFFFFFFF, while WORD and BYTE keep only the low
    // bits: 70000 gives 4464 and 300 gives 44. A fixed width takes that many bytes (00123 gives
    // 123, 1e3 gives 1000) and fails when fewer remain. 1023 characters before the delimiter are
    // read, but 1024 fail.
    const Case cases[] = {
        {"1\r2\r\n", 'D', 0, 12},
        {"-1;", 'D', 0, 4294967295.0},
        {"4294967296;", 'D', 0, 4294967295.0},
        {"70000;", 'W', 0, 70000 & 0xFFFF},
        {"300;", 'B', 0, 300 & 0xFF},
        {"2.5;", 'F', 0, 2.5},
        {"2.5", 'F', 0, 0.0},
        {"00123456", 'D', 5, 123},
        {"1e3xx", 'F', 3, 1000},
        {"12", 'D', 3, 4294967295.0},
        {std::string(1100, '1') + ";", 'D', 0, 4294967295.0},
        {std::string(1023, '0') + "7;", 'D', 0, 4294967295.0},
        {std::string(1022, '0') + "7;", 'D', 0, 7},
    };
    for (const Case& c : cases) {
        CGoFile file;
        OpenWith(file, c.bytes);
        double got = -1;
        switch (c.kind) {
        case 'D': {
            DWORD v = 0;
            file >> CGoTextDWordField(&v, c.width, ';');
            // Rows with a newline are read twice: first with ';', which the row lacks, then from
            // the start with '\n'. The second value is the one checked, and 1, CR, 2 reading as 12
            // shows that the carriage return is skipped.
            if (c.bytes.find('\n') != std::string::npos) {
                file.Seek(0, 0);
                file >> CGoTextDWordField(&v, c.width, '\n');
            }
            got = v;
            break;
        }
        case 'W': {
            WORD v = 0;
            file >> CGoTextWordField(&v, c.width, ';');
            got = v;
            break;
        }
        case 'B': {
            BYTE v = 0;
            file >> CGoTextByteField(&v, c.width, ';');
            got = v;
            break;
        }
        default: {
            double v = -1;
            file >> CGoTextDoubleField(&v, c.width, ';');
            got = v;
            break;
        }
        }
        EXPECT_EQ(c.expected, got) << c.bytes.substr(0, 20) << " / " << c.kind << c.width;
    }
    CGoFile file;
    OpenWith(file, "00123456");
    DWORD first = 0;
    DWORD second = 0;
    // With delimiter 0, the fixed widths take exactly 5 and then 3 bytes, and the fields chain in
    // one expression.
    file >> CGoTextDWordField(&first, 5, 0) >> CGoTextDWordField(&second, 3, 0);
    EXPECT_EQ(123u, first);
    EXPECT_EQ(456u, second);
}

TEST_F(GoFileTest, NumberFieldRejectsBytesBeyondAscii)
{
    struct Case {
        std::string bytes;
        bool isDouble;
        int width;
        std::string message;
    };
    // A byte of 0x80 or above in a number field throws CGoException with E_FAIL. The message
    // wording differs between delimited and fixed-width fields and between DWORD and Double, and
    // it carries the offending text.
    const Case cases[] = {
        {"4\xE4,", false, 0, "Invalid character in DWORD field.\xE4"},
        {"1\xE4"
         "2,",
         false, 3,
         "Invalid character in DWORD field : 1\xE4"
         "2"},
        {"\xFF,", true, 0, "Invalid character in Double field.\xFF"},
        {"1\xFF"
         "2",
         true, 3,
         "Invalid character in Double field.1\xFF"
         "2"},
    };
    for (const Case& c : cases) {
        CGoFile file;
        OpenWith(file, c.bytes);
        DWORD dword = 0;
        double real = 0;
        try {
            if (c.isDouble) file >> CGoTextDoubleField(&real, c.width, ',');
            else file >> CGoTextDWordField(&dword, c.width, ',');
            ADD_FAILURE() << "no exception for " << c.message;
        } catch (const CGoException& e) {
            EXPECT_EQ(E_FAIL, e.GetCode());
            EXPECT_EQ(c.message, e.GetMessage());
        }
    }
    CGoFile file;
    OpenWith(file, "\x80;");
    WORD word = 0;
    // For a WORD field the thrown type is CGoFileIOException.
    EXPECT_THROW(file >> CGoTextWordField(&word, 0, ';'), CGoFileIOException);
}

TEST_F(GoFileTest, StringFields)
{
    CGoFile file;
    OpenWith(file, "abcdef,ab  ,cd\n  \r\nab*/cd/x*/zz,yy");
    char text[16];
    char byte = 0;
    // A string field of length 4 stops after four bytes without searching for the ','.
    file >> CGoTextStringField(text, 4, ',');
    EXPECT_STREQ("abcd", text);
    ASSERT_EQ(1u, file.Read(&byte, 1));
    EXPECT_EQ('e', byte) << "the rest stays unread";
    // Skips up to 100 bytes or through the next ','; here it ends after the comma that follows f.
    file >> CGoTextSkipField(100, ',');
    // Two delimiters: the field ends at either ',' or '\n'.
    file >> CGoTextStringField(text, 15, ',', '\n');
    EXPECT_STREQ("ab", text) << "trailing blanks are cut";
    file >> CGoTextStringField(text, 15, ',', '\n');
    EXPECT_STREQ("cd", text);
    file >> CGoTextStringField(text, 15, '\n');
    EXPECT_STREQ("", text) << "blanks only; the carriage return is dropped";
    // An end field stops only at a '/' right after a '*', and the '*' stays in the text.
    file >> CGoTextStringEndField(text, 15, '/', '*');
    EXPECT_STREQ("ab*", text);
    file >> CGoTextStringEndField(text, 15, '/', '*');
    EXPECT_STREQ("cd/x*", text) << "a last byte without the previous one is data";
    // With limit 1 the skip consumes one z and does not reach the ','.
    file >> CGoTextSkipField(1, ',');
    ASSERT_EQ(1u, file.Read(&byte, 1));
    EXPECT_EQ('z', byte) << "the skip stopped after one byte";
    // The next byte is ',', so the field is empty.
    file >> CGoTextStringField(text, 15, ',');
    EXPECT_STREQ("", text);
    file >> CGoTextStringField(text, 15, ',');
    EXPECT_STREQ("yy", text) << "the end of the file ends the text";
    EXPECT_EQ(1, file.IsError());
    // Once at the end with the flag set, a further field yields an empty string.
    file >> CGoTextStringField(text, 15, ',');
    EXPECT_STREQ("", text);
}

TEST_F(GoFileTest, BinaryFieldsRoundTrip)
{
    const std::string path = PathOf("binary");
    {
        CGoFile file;
        ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeWrite));
        // CGoBinStringOut writes a 4-byte length that counts the terminator, then the bytes and
        // the terminator; a null pointer becomes length 1 and a single zero byte.
        file << CGoBinOut<DWORD>(0x01020304) << CGoBinOut<BYTE>(9) << CGoBinOut<double>(2.5) << CGoBinOut<LONGLONG>(-5)
             << CGoBinBlockOut("xyz", 3) << CGoBinStringOut("hello") << CGoBinStringOut(nullptr);
        file.Close();
        ASSERT_EQ(0, file.IsError());
    }
    const std::string raw = ReadRaw(path);
    // The fixed fields take 4 + 1 + 8 + 8 + 3 bytes, which puts the first string at offset 24.
    ASSERT_EQ(4u + 1 + 8 + 8 + 3 + 4 + 6 + 4 + 1, raw.size());
    EXPECT_EQ(std::string("\x04\x03\x02\x01\x09", 5), raw.substr(0, 5)) << "little-endian";
    EXPECT_EQ(std::string("\x06\0\0\0hello\0", 10), raw.substr(24, 10));

    CGoFile file;
    ASSERT_EQ(0, file.Open(path.c_str(), CGoFile::kModeRead));
    DWORD dword = 0;
    BYTE byte = 0;
    double real = 0;
    LONGLONG wide = 0;
    char block[3] = {};
    std::string text;
    std::string empty = "stale";
    file >> CGoBinIn<DWORD>(&dword) >> CGoBinIn<BYTE>(&byte) >> CGoBinIn<double>(&real) >> CGoBinIn<LONGLONG>(&wide) >>
        CGoBinBlockIn(block, 3) >> CGoBinStringIn(text) >> CGoBinStringIn(empty);
    EXPECT_EQ(0, file.IsError());
    EXPECT_EQ(0x01020304u, dword);
    EXPECT_EQ(9, byte);
    EXPECT_EQ(2.5, real);
    EXPECT_EQ(-5, wide);
    EXPECT_EQ(0, std::memcmp(block, "xyz", 3));
    EXPECT_EQ(std::string("hello\0", 6), text) << "the stored terminator comes along";
    EXPECT_EQ(std::string("\0", 1), empty);
}

TEST_F(GoFileTest, BinaryStringLengthIsBoundedByTheFile)
{
    CGoFile file;
    // The stored length is 0xFFFFFFF0 but only 3 bytes follow, so nothing is read, the flag is set
    // and the target is emptied.
    OpenWith(file, std::string("\xF0\xFF\xFF\xFF"
                               "abc",
                               7));
    std::string text = "stale";
    file >> CGoBinStringIn(text);
    EXPECT_EQ(1, file.IsError());
    EXPECT_TRUE(text.empty());

    CGoFile exact;
    OpenWith(exact, std::string("\x03\0\0\0abc", 7));
    // A length equal to the bytes left is accepted; with no terminator stored, the text is exactly
    // abc.
    exact >> CGoBinStringIn(text);
    EXPECT_EQ(0, exact.IsError());
    EXPECT_EQ("abc", text);
}

}  // namespace
