/*
 * Tests CPvXmlDocSerializer, which stores a Go XML document in a file under a key derived from a
 * pass phrase and reads it back. The stored bytes are as long as the XML text but differ from it.
 * A committed fixture pins that on-disk form. The tests also cover rewriting, empty and missing
 * files, a directory, FIFO or symlink at the storage name, plain-text XML and the pass phrase
 * taken from the process profile. Each test gets its own scratch folder and log capture, so the
 * serializer's error lines can be checked by their text.
 */
#include "common/PvXmlDocSerializer.h"

#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "ZiVir/rtl/xml/GoXmlParser.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "platform/TextConv.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Holds a document with Owner "S-1-22-1-1000" and Count 3, written with the default pass phrase; a
// fresh write of the same document must give the same bytes.
const fs::path kFixture = fs::path(VM_TEST_DATA_DIR) / "xmlstorage" / "repository.dat";

std::string OwnerOf(CGoXmlDocument& document)
{
    std::string owner;
    GoXmlReadString(document.GetBody(), "Owner", owner, "<none>");
    return owner;
}

int CountOf(CGoXmlDocument& document)
{
    // -1 is both the start value and the read default, so a missing Count reads as -1.
    int count = -1;
    GoXmlReadInt(document.GetBody(), "Count", &count, -1);
    return count;
}

std::string FileText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class XmlDocSerializerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CGoLoggerPtr logger = GoGetLogger();
        ASSERT_TRUE(logger);
        logger->RegisterCategory(10, "WIN32", true);
    }
    std::wstring Path(const char* name) const { return vmplat::Utf8ToWide(m_dir + "/" + name); }

    static void Fill(CGoXmlDocument& document, const char* owner, int count)
    {
        GoXmlWriteString(document.GetBody(), "Owner", owner);
        GoXmlWriteInt(document.GetBody(), "Count", count);
    }

    // Declared before m_dir, which is initialised from it; reordering these members would read an
    // unconstructed folder.
    vmtest::TestScratchFolder m_scratch{"vmxmlstorage"};
    const std::string m_dir = m_scratch.Path();
    vmtest::TestLogCapture m_log;
};

TEST_F(XmlDocSerializerTest, WrittenDocumentReadsBackAndIsAsLongAsItsText)
{
    CGoXmlDocument written;
    Fill(written, "S-1-22-1-1000", 3);
    const std::wstring path = Path("repository.dat");
    ASSERT_EQ(CPvXmlDocSerializer(&written, path.c_str()).WriteStorage(), S_OK);

    BYTE* text = nullptr;
    DWORD length = 0;
    // The plain XML text is produced separately so its length can be compared with the stored
    // file.
    ASSERT_EQ(GoWriteXmlDocumentToMem(written, &text, &length, false), S_OK);
    const std::string plain(reinterpret_cast<const char*>(text), length);
    // The buffer from GoWriteXmlDocumentToMem is released here with delete[].
    delete[] text;
    const std::string stored = FileText(vmplat::WideToUtf8(path));
    EXPECT_EQ(stored.size(), plain.size());
    EXPECT_NE(stored, plain);
    EXPECT_EQ(stored, FileText(kFixture.string()));  // the same document, the same key

    CGoXmlDocument read;
    CPvXmlDocSerializer reader(&read, path.c_str());
    EXPECT_TRUE(reader.ExistsStorage());
    ASSERT_EQ(reader.ReadStorage(), S_OK);
    EXPECT_EQ(OwnerOf(read), "S-1-22-1-1000");
    EXPECT_EQ(CountOf(read), 3);
    // The stored file must be created with owner read and write only (0600), whatever the process
    // umask adds.
    EXPECT_EQ(fs::status(vmplat::WideToUtf8(path)).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(XmlDocSerializerTest, CommittedFixtureReadsBack)
{
    CGoXmlDocument read;
    ASSERT_EQ(CPvXmlDocSerializer(&read, kFixture.wstring().c_str()).ReadStorage(), S_OK);
    EXPECT_EQ(OwnerOf(read), "S-1-22-1-1000");
    EXPECT_EQ(CountOf(read), 3);
}

TEST_F(XmlDocSerializerTest, RewritingReplacesTheWholeFile)
{
    const std::wstring path = Path("repository.dat");
    CGoXmlDocument longer;
    // A long document is written first and a short one over it. If the file were not replaced
    // whole, bytes of the longer text would trail the short one and the read would fail or differ.
    Fill(longer, "S-1-22-1-1000-and-a-much-longer-owner-text", 12345);
    ASSERT_EQ(CPvXmlDocSerializer(&longer, path.c_str()).WriteStorage(), S_OK);
    CGoXmlDocument shorter;
    Fill(shorter, "S-1-5-18", 1);
    ASSERT_EQ(CPvXmlDocSerializer(&shorter, path.c_str()).WriteStorage(), S_OK);

    CGoXmlDocument read;
    ASSERT_EQ(CPvXmlDocSerializer(&read, path.c_str()).ReadStorage(), S_OK);
    EXPECT_EQ(OwnerOf(read), "S-1-5-18");
    EXPECT_EQ(std::distance(fs::directory_iterator(m_dir), {}), 1);  // no temporary file stays
}

TEST_F(XmlDocSerializerTest, EmptyFileLeavesTheDocumentAsItIs)
{
    const std::wstring path = Path("empty.dat");
    // A zero-byte file counts as no content: ReadStorage returns S_OK and leaves the values from
    // Fill in place.
    std::ofstream(vmplat::WideToUtf8(path)).close();
    CGoXmlDocument document;
    Fill(document, "kept", 7);
    EXPECT_EQ(CPvXmlDocSerializer(&document, path.c_str()).ReadStorage(), S_OK);
    EXPECT_EQ(OwnerOf(document), "kept");
}

TEST_F(XmlDocSerializerTest, MissingFileIsNotFoundAndUnlogged)
{
    const std::wstring path = Path("missing.dat");
    CGoXmlDocument document;
    CPvXmlDocSerializer serializer(&document, path.c_str());
    EXPECT_EQ(serializer.ReadStorage(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // A second call gives the same result, and the raw 0x80070002 pins the HRESULT encoding of
    // ERROR_FILE_NOT_FOUND (facility Win32, code 2).
    EXPECT_EQ(static_cast<std::uint32_t>(serializer.ReadStorage()), 0x80070002u);
    EXPECT_FALSE(serializer.ExistsStorage());
    // A missing file is an expected case and writes nothing to the log.
    EXPECT_EQ(m_log.Take(), "");
}

TEST_F(XmlDocSerializerTest, OnlyARegularFileIsStorageAndAFifoIsNotWaitedOn)
{
    // Sets up a directory, a FIFO and a symlink to a valid storage file at storage names. All
    // three must count as not existing and read as ERROR_ACCESS_DENIED.
    ASSERT_EQ(::mkdir((m_dir + "/folder.dat").c_str(), 0700), 0);
    ASSERT_EQ(::mkfifo((m_dir + "/fifo.dat").c_str(), 0600), 0);
    // Storage elsewhere is not read through a link at the name.
    {
        CGoXmlDocument elsewhere;
        Fill(elsewhere, "elsewhere", 1);
        CPvXmlDocSerializer writer(&elsewhere, Path("elsewhere.dat").c_str());
        ASSERT_EQ(writer.WriteStorage(), S_OK);
    }
    ASSERT_EQ(::symlink((m_dir + "/elsewhere.dat").c_str(), (m_dir + "/link.dat").c_str()), 0);
    for (const char* name : {"folder.dat", "fifo.dat", "link.dat"}) {
        SCOPED_TRACE(name);
        const std::wstring path = Path(name);
        CGoXmlDocument document;
        Fill(document, "kept", 3);
        CPvXmlDocSerializer serializer(&document, path.c_str());
        // Both calls run on another thread, so an open that blocks on the FIFO shows up as a 20 s
        // timeout instead of hanging the test.
        auto asked = std::async(std::launch::async,
                                [&] { return std::make_pair(serializer.ExistsStorage(), serializer.ReadStorage()); });
        if (asked.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            // Give the waiting reader its writer, so the test can end.
            const int writer = ::open((m_dir + "/fifo.dat").c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) ::close(writer);
            // Waiting here keeps serializer and document, which the lambda captures by reference,
            // alive until the thread has returned.
            asked.wait();
            FAIL() << "the storage waited on a special file";
        }
        const auto [exists, read] = asked.get();
        EXPECT_FALSE(exists);
        EXPECT_EQ(read, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        // A refused read must leave the document untouched, unlike a failed decode of plain text
        // below.
        EXPECT_EQ(OwnerOf(document), "kept");
        const std::string logged = m_log.Take();
        // 0x00000005 is ERROR_ACCESS_DENIED. ExistsStorage and ReadStorage each log their own
        // CreateFile failure.
        EXPECT_NE(logged.find("CPvXmlDocSerializer::ExistsStorage:CreateFile: 0x00000005"), std::string::npos)
            << logged;
        EXPECT_NE(logged.find("CPvXmlDocSerializer::ReadStorage:CreateFile: 0x00000005"), std::string::npos) << logged;
    }
}

TEST_F(XmlDocSerializerTest, MissingFolderIsLogged)
{
    // The folder is never created, so CreateFile fails with ERROR_PATH_NOT_FOUND (3). Unlike a
    // missing file in an existing folder, this is logged.
    const std::wstring path = Path("no-such-folder/repository.dat");
    CGoXmlDocument document;
    CPvXmlDocSerializer serializer(&document, path.c_str());
    EXPECT_FALSE(serializer.ExistsStorage());
    EXPECT_NE(m_log.Take().find("CPvXmlDocSerializer::ExistsStorage:CreateFile: 0x00000003"), std::string::npos);

    Fill(document, "x", 1);
    EXPECT_EQ(serializer.WriteStorage(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    // The write failure is logged with the full UTF-8 path and the decimal error code.
    EXPECT_NE(m_log.Take().find("Failed to create file '" + m_dir + "/no-such-folder/repository.dat', error = 3"),
              std::string::npos);
    EXPECT_EQ(serializer.ReadStorage(), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
}

TEST_F(XmlDocSerializerTest, PlainTextFailsInTheReaderAndResetsTheDocument)
{
    CGoXmlDocument plain;
    Fill(plain, "S-1-22-1-1000", 3);
    const std::string path = m_dir + "/plain.dat";
    // Written with GoWriteXmlDocument directly, so the file holds plain XML that was never
    // encoded.
    ASSERT_EQ(GoWriteXmlDocument(plain, path.c_str()), S_OK);

    CGoXmlDocument document;
    Fill(document, "kept", 7);
    EXPECT_TRUE(FAILED(CPvXmlDocSerializer(&document, vmplat::Utf8ToWide(path).c_str()).ReadStorage()));
    EXPECT_EQ(OwnerOf(document), "<none>");
}

TEST_F(XmlDocSerializerTest, PassPhraseComesFromTheProcessProfile)
{
    const std::wstring path = Path("other.dat");
    // The empty section name writes the process profile; serializers created after this take their
    // pass phrase from it.
    ASSERT_EQ(GoProfileWriteString("", kPvXmlDocStoragePassPhraseValue, "another phrase"), S_OK);
    CGoXmlDocument written;
    Fill(written, "S-1-22-1-1000", 3);
    ASSERT_EQ(CPvXmlDocSerializer(&written, path.c_str()).WriteStorage(), S_OK);
    // A different pass phrase gives different bytes for the same document.
    EXPECT_NE(FileText(vmplat::WideToUtf8(path)), FileText(kFixture.string()));

    CGoXmlDocument read;
    ASSERT_EQ(CPvXmlDocSerializer(&read, path.c_str()).ReadStorage(), S_OK);
    EXPECT_EQ(CountOf(read), 3);

    // The default opens the files written with it.
    ASSERT_EQ(GoProfileWriteString("", kPvXmlDocStoragePassPhraseValue, kPvXmlDocStorageDefaultPassPhrase), S_OK);
    CGoXmlDocument fixture;
    // The profile is process-wide, so the default is put back and must again open the fixture for
    // the tests that follow.
    ASSERT_EQ(CPvXmlDocSerializer(&fixture, kFixture.wstring().c_str()).ReadStorage(), S_OK);
    EXPECT_EQ(CountOf(fixture), 3);
}

}  // namespace
