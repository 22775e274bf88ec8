// covers VmFileMetadata with VmFileTrailerHeader and VmFileTrailerImage.
#include "FileTranslationTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace enctest;

namespace {

// Code each unsupported or inconsistent header field is expected to come back as.
constexpr HRESULT kMetadataNotSupported = MakeHResult(0x80070032u);

// Writes the low `size` bytes of value little-endian at offset; nothing checks bounds, so offset +
// size must lie within b.
void Put(Bytes& b, std::size_t offset, std::uint64_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) b[offset + i] = static_cast<BYTE>(value >> (8 * i));
}

// An encrypted file written by hand, field by field: a data area of
// `dataSize` bytes, then a trailer of `trailerSize` bytes whose first sector
// is stored last.
struct TrailerFields {
    DWORD sector = 512;
    BYTE format = 1;
    WORD version = 2;
    // Where the 16-bit entry count is read; 34 matches where TrailerOf writes count, with entries
    // following at 36.
    WORD countOffset = 34;
    DWORD trailerSize = 512;   // what the header says
    DWORD trailerBytes = 512;  // what is really there
    std::int64_t plainSize = 1000;
    BYTE algorithm = 1;
    // Sector size recorded in the trailer, checked against the volume's.
    WORD storedSector = 512;
    WORD unitSize = 512;
    WORD count = 0;
    Bytes entries;  // from offset 36
    std::size_t dataSize = 1024;
};

// Same format-1 layout as the entry images: kind, 16-bit id length, id, 16-bit wrapped length,
// then wrapped bytes of 0xC3.
Bytes V1Entry(BYTE kind, const Bytes& id, WORD wrappedSize)
{
    Bytes b{kind, static_cast<BYTE>(id.size()), static_cast<BYTE>(id.size() >> 8)};
    b.insert(b.end(), id.begin(), id.end());
    b.push_back(static_cast<BYTE>(wrappedSize));
    b.push_back(static_cast<BYTE>(wrappedSize >> 8));
    b.resize(b.size() + wrappedSize, 0xC3);
    return b;
}

// Format-0 layout: kind, 16-bit wrapped length, wrapped bytes of 0x3C, no id.
Bytes V0Entry(BYTE kind, WORD wrappedSize)
{
    Bytes b{kind, static_cast<BYTE>(wrappedSize), static_cast<BYTE>(wrappedSize >> 8)};
    b.resize(b.size() + wrappedSize, 0x3C);
    return b;
}

// Places header fields at fixed offsets: the magic at 0-3, format 4, version 5, count offset 7,
// trailer size 9, plain size 13, algorithm 21, stored sector 22, unit 32, count 34. The buffer is
// trailerBytes long while offset 9 claims trailerSize, so the two can disagree.
Bytes TrailerOf(const TrailerFields& s)
{
    Bytes t(s.trailerBytes, 0);
    std::copy(std::begin("DDAF"), std::begin("DDAF") + 4, t.begin());
    t[4] = s.format;
    Put(t, 5, s.version, 2);
    Put(t, 7, s.countOffset, 2);
    Put(t, 9, s.trailerSize, 4);
    Put(t, 13, static_cast<std::uint64_t>(s.plainSize), 8);
    t[21] = s.algorithm;
    Put(t, 22, s.storedSector, 2);
    Put(t, 32, s.unitSize, 2);
    Put(t, 34, s.count, 2);
    // Entries longer than the space after offset 36 are cut, so an entry can claim more wrapped
    // bytes than the trailer holds.
    std::copy(s.entries.begin(), s.entries.begin() + static_cast<long>(std::min(s.entries.size(), t.size() - 36)),
              t.begin() + 36);
    return t;
}

// Data area, then the trailer from its second sector on, then its first sector: the header ends up
// in the file's last sector. With the defaults: 1024 + 512 = 1536 bytes.
Bytes FileOf(const TrailerFields& s)
{
    Bytes file = PatternBytes(s.dataSize, 11);
    const Bytes t = TrailerOf(s);
    file.insert(file.end(), t.begin() + s.sector, t.end());
    file.insert(file.end(), t.begin(), t.begin() + s.sector);
    return file;
}

class FileTrailer : public testing::Test {
protected:
    HRESULT Read(const Bytes& content, CVmFileMetadata& record, DWORD sector = 512)
    {
        // The sector scope lasts only for this read, so each case sees its own volume sector;
        // every call rewrites the same path.
        SectorSizeScope scope(sector);
        const std::string path = m_folder / "file";
        WriteFileBytes(path, content);
        CVmTranslationFile file;
        EXPECT_EQ(file.Open(path, CVmTranslationFile::Access::Read), S_OK);
        return record.ReadFromFile(file, path);
    }

    vmtest::TestScratchFolder m_folder{"metadata"};
};

TEST_F(FileTrailer, PlainFiles)
{
    struct Case {
        const char* name;
        Bytes content;
        DWORD sector;
    };
    Bytes noMagic = FileOf(TrailerFields{});
    // Breaks the magic in the file's last sector, so the trailer is not recognised.
    noMagic[noMagic.size() - 512] = 'X';
    // Every case must read as plain: state 0x01, plain size the whole file, no data area, no
    // trailer. The last is a valid 512-byte trailer in a 1536-byte file, no multiple of 4096, so
    // on a 4096-byte volume it is not taken for one.
    const Case cases[] = {
        {"empty", {}, 512},
        {"size no multiple of the sector", PatternBytes(1000, 1), 512},
        {"last sector without the magic", noMagic, 512},
        {"trailer of a 512-byte sector volume, size no multiple of 4096", FileOf(TrailerFields{}), 4096},
    };
    for (const Case& c : cases) {
        CVmFileMetadata record;
        ASSERT_EQ(Read(c.content, record, c.sector), S_OK) << c.name;
        EXPECT_EQ(record.GetVaultionState(), 0x01u) << c.name;
        EXPECT_EQ(record.GetPlainSize(), static_cast<LONGLONG>(c.content.size())) << c.name;
        EXPECT_EQ(record.GetDataSize(), 0) << c.name;
        EXPECT_FALSE(record.HasTrailer()) << c.name;
    }
}

TEST_F(FileTrailer, ReadsWhatTheHeaderAndEntriesSay)
{
    TrailerFields fields;
    fields.count = 2;
    fields.entries = V1Entry(4, {}, 128);
    const Bytes second = V1Entry(1, {9, 0, 0, 0}, 256);
    fields.entries.insert(fields.entries.end(), second.begin(), second.end());
    fields.trailerSize = fields.trailerBytes = 1024;
    CVmFileMetadata record;
    ASSERT_EQ(Read(FileOf(fields), record), S_OK);
    EXPECT_TRUE(record.HasTrailer());
    EXPECT_EQ(record.GetPlainSize(), 1000);
    // The area before the trailer, 1024 bytes, while the plain size is 1000.
    EXPECT_EQ(record.GetDataSize(), 1024);
    EXPECT_EQ(record.GetAlgorithm(), 1);
    EXPECT_EQ(record.GetSectorSize(), 512u);
    EXPECT_EQ(record.GetUnitSize(), 512u);
    ASSERT_EQ(record.GetAceCount(), 2);
    EXPECT_EQ(record.GetVaultionState(), 0x0Au);
    EXPECT_EQ(record.GetAces()[1]->GetWrappedSize(), 256u);

    // An empty id asks for the first entry of the kind; an entry without id
    // answers any id of its kind.
    CVmFileAce* found = nullptr;
    ASSERT_EQ(record.FindAce(1, CVmKeyId(), found), S_OK);
    EXPECT_EQ(found, record.GetAces()[1].get());
    // Entry 0 has no id, so it answers id 1234 of kind 4.
    ASSERT_EQ(record.FindAce(4, CVmKeyId(1234), found), S_OK);
    EXPECT_EQ(found, record.GetAces()[0].get());
    found = nullptr;
    EXPECT_EQ(record.FindAce(1, CVmKeyId(8), found), VM_E_NOT_FOUND);
    EXPECT_EQ(found, nullptr);
}

TEST_F(FileTrailer, HeaderRejectionTable)
{
    struct Case {
        const char* name;
        TrailerFields fields;
        DWORD volumeSector;
        HRESULT expected;
    };
    // Default fields with one change applied, so each case differs from a valid trailer only in
    // what its name says.
    auto with = [](auto change) {
        TrailerFields s;
        change(s);
        return s;
    };
    // Format 2 and algorithms 0 and 2 are refused, 3 accepted. Version 2 refuses unit 4096;
    // version 0 accepts units 4096 and 0. A trailer recording 512-byte sectors read on a 4096
    // volume gives VM_E_SECTOR_SIZE.
    const Case cases[] = {
        {"entry format 2", with([](TrailerFields& s) { s.format = 2; }), 512, kMetadataNotSupported},
        {"algorithm 2", with([](TrailerFields& s) { s.algorithm = 2; }), 512, kMetadataNotSupported},
        {"algorithm 0", with([](TrailerFields& s) { s.algorithm = 0; }), 512, kMetadataNotSupported},
        {"version 2, unit 4096", with([](TrailerFields& s) { s.unitSize = 4096; }), 512, kMetadataNotSupported},
        {"version 1, unit 0", with([](TrailerFields& s) {
             s.version = 1;
             s.unitSize = 0;
         }),
         512, kMetadataNotSupported},
        {"stored sector 512 on a 4096 volume", with([](TrailerFields& s) {
             s.sector = 4096;
             s.trailerSize = s.trailerBytes = 4096;
             s.dataSize = 4096;
         }),
         4096, VM_E_SECTOR_SIZE},
        {"version 0, unit 4096", with([](TrailerFields& s) {
             s.version = 0;
             s.unitSize = 4096;
         }),
         512, S_OK},
        {"version 0, unit 0", with([](TrailerFields& s) {
             s.version = 0;
             s.unitSize = 0;
         }),
         512, S_OK},
        {"3DES", with([](TrailerFields& s) { s.algorithm = 3; }), 512, S_OK},
    };
    for (const Case& c : cases) {
        CVmFileMetadata record;
        EXPECT_EQ(Read(FileOf(c.fields), record, c.volumeSector), c.expected) << c.name;
        // Every accepted case reports unit 512, the version-0 ones with unit 0 or 4096 too.
        if (c.expected == S_OK) {
            EXPECT_EQ(record.GetUnitSize(), 512u) << c.name;
        }
    }
}

// Sizes, offsets and counts that do not fit the file: every one is refused
// without a read outside the trailer (the address sanitizer watches).
TEST_F(FileTrailer, MalformedTrailerTable)
{
    struct Case {
        const char* name;
        TrailerFields fields;
        HRESULT expected;
    };
    auto with = [](auto change) {
        TrailerFields s;
        change(s);
        return s;
    };
    // Against a 1536-byte file with a 512-byte trailer: size 2048 exceeds the file, 0 and 36 are
    // below a sector, 700 is no multiple of 512. Offset 511 leaves one byte for a 2-byte count;
    // plain size must lie in 0..1024. Entry faults return E_FAIL rather than the unsupported code.
    const Case cases[] = {
        {"trailer size beyond the file", with([](TrailerFields& s) { s.trailerSize = 2048; }), kMetadataNotSupported},
        {"trailer size 4 GiB - 1", with([](TrailerFields& s) { s.trailerSize = 0xFFFFFFFFu; }), kMetadataNotSupported},
        {"trailer size 0", with([](TrailerFields& s) { s.trailerSize = 0; }), kMetadataNotSupported},
        {"trailer size below a sector", with([](TrailerFields& s) { s.trailerSize = 36; }), kMetadataNotSupported},
        {"trailer size no multiple of the sector", with([](TrailerFields& s) { s.trailerSize = 700; }),
         kMetadataNotSupported},
        {"count offset beyond the trailer", with([](TrailerFields& s) { s.countOffset = 0xFFFF; }),
         kMetadataNotSupported},
        {"count offset in the last byte", with([](TrailerFields& s) { s.countOffset = 511; }), kMetadataNotSupported},
        {"plain size beyond the data area", with([](TrailerFields& s) { s.plainSize = 1025; }), kMetadataNotSupported},
        {"negative plain size", with([](TrailerFields& s) { s.plainSize = -1; }), kMetadataNotSupported},
        {"entry beyond the trailer", with([](TrailerFields& s) {
             s.count = 1;
             // 5 + 2048 bytes cannot fit in the 476 bytes after offset 36.
             s.entries = V1Entry(4, {}, 2048);
         }),
         E_FAIL},
        {"second entry beyond the trailer", with([](TrailerFields& s) {
             s.count = 2;
             // The first 261-byte entry ends at 297; the second would end at 558, past 512.
             s.entries = V1Entry(4, {}, 256);
             const Bytes second = V1Entry(4, {}, 256);
             s.entries.insert(s.entries.end(), second.begin(), second.end());
         }),
         E_FAIL},
        {"count overflowing the trailer", with([](TrailerFields& s) { s.count = 0xFFFF; }), E_FAIL},
        {"id beyond the trailer", with([](TrailerFields& s) {
             s.count = 1;
             s.countOffset = 507;  // the entry starts 3 bytes before the end
             s.entries.clear();
         }),
         E_FAIL},
        {"count offset at the end, no entries", with([](TrailerFields& s) { s.countOffset = 510; }), S_OK},
    };
    // Taken by value because the 507 case edits its fields.
    for (Case c : cases) {
        if (c.fields.countOffset == 507) {
            // Kind 4, id length 27 and only the trailer's end after it.
            c.fields.trailerBytes = 512;
        }
        Bytes content = FileOf(c.fields);
        if (c.fields.countOffset == 507) {
            // The header sector is the file's last: offsets 507.. of the
            // trailer are its last five bytes.
            Bytes tail = {1, 0, 4, 27, 0};
            // Count 1 at 507-508, kind 4 at 509 and id length 27 at 510-511: the id would start
            // past the trailer's end.
            std::copy(tail.begin(), tail.end(), content.end() - 5);
        }
        CVmFileMetadata record;
        EXPECT_EQ(Read(content, record), c.expected) << c.name;
    }
}

TEST_F(FileTrailer, StateCountsOnlyKnownKinds)
{
    TrailerFields fields;
    fields.count = 2;
    // Kinds 7 and 0 are parsed and counted but leave the state at 0x01, the plain-file value,
    // while HasTrailer still holds.
    fields.entries = V1Entry(7, {}, 16);
    const Bytes second = V1Entry(0, {}, 16);
    fields.entries.insert(fields.entries.end(), second.begin(), second.end());
    CVmFileMetadata record;
    ASSERT_EQ(Read(FileOf(fields), record), S_OK);
    EXPECT_EQ(record.GetAceCount(), 2);
    EXPECT_EQ(record.GetVaultionState(), 0x01u);
    EXPECT_TRUE(record.HasTrailer());
}

TEST_F(FileTrailer, RecordWithoutEntriesCutsTheFileAtItsPlainSize)
{
    TrailerFields fields;
    fields.count = 1;
    fields.entries = V1Entry(4, {}, 128);
    const std::string path = m_folder / "cut";
    WriteFileBytes(path, FileOf(fields));
    SectorSizeScope scope(512);
    CVmTranslationFile file;
    ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::ReadWrite), S_OK);
    CVmFileMetadata record;
    ASSERT_EQ(record.ReadFromFile(file, path), S_OK);
    // With no entries left, WriteToFile drops the trailer and cuts the 1536-byte file to its plain
    // size, 1000.
    record.ClearAces();
    ASSERT_EQ(record.WriteToFile(file, path), S_OK);
    LONGLONG size = 0;
    ASSERT_EQ(file.GetSize(size), S_OK);
    EXPECT_EQ(size, 1000);
}

TEST_F(FileTrailer, FailedCutIsReported)
{
    const std::string path = m_folder / "readonly-handle";
    // 3000 bytes is no multiple of 512, so the file reads as plain; WriteToFile still cuts it to
    // its plain size, and on a read-only handle that fails and must be returned.
    WriteFileBytes(path, PatternBytes(3000, 2));
    SectorSizeScope scope(512);
    CVmTranslationFile file;
    ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::Read), S_OK);
    CVmFileMetadata record;
    ASSERT_EQ(record.ReadFromFile(file, path), S_OK);
    EXPECT_LT(record.WriteToFile(file, path), 0);
}

// A format-0 trailer is written back as format 0, entries in the format-0
// layout, so it stays readable.
TEST_F(FileTrailer, FormatZeroStaysFormatZero)
{
    TrailerFields fields;
    fields.format = 0;
    fields.count = 1;
    fields.entries = V0Entry(4, 128);
    const std::string path = m_folder / "v0";
    WriteFileBytes(path, FileOf(fields));
    SectorSizeScope scope(512);
    {
        CVmTranslationFile file;
        ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::ReadWrite), S_OK);
        CVmFileMetadata record;
        ASSERT_EQ(record.ReadFromFile(file, path), S_OK);
        EXPECT_EQ(record.GetEntryFormat(), 0);
        // The record read as format 0 makes a format-0 entry, one without a key id.
        std::unique_ptr<CVmFileAce> added = record.CreateAce();
        ASSERT_TRUE(added);
        EXPECT_FALSE(added->HasKeyId());
        added->SetKind(1);
        added->SetKeyId(CVmKeyId(42));
        std::fill_n(added->GetWrappedBuffer(), 128, BYTE{0x77});
        ASSERT_EQ(added->SetWrappedSize(128), S_OK);
        record.AddAce(std::move(added));
        ASSERT_EQ(record.WriteToFile(file, path), S_OK);
    }
    const Bytes written = ReadFileBytes(path);
    // 1024 data bytes and one 512-byte trailer sector, the header at offset 1024; 36 + 2 * 131 =
    // 298 fits.
    ASSERT_EQ(written.size(), 1024u + 512u);
    const BYTE* header = written.data() + 1024;
    EXPECT_EQ(header[4], 0);
    // Entry count is now 2.
    EXPECT_EQ(header[34], 2);
    EXPECT_EQ(Bytes(header + 36, header + 39), (Bytes{4, 128, 0}));
    // Second entry at 36 + 131: kind 1, wrapped length 128, no id written although SetKeyId(42)
    // was called.
    EXPECT_EQ(Bytes(header + 36 + 131, header + 36 + 134), (Bytes{1, 128, 0}));

    CVmFileMetadata again;
    ASSERT_EQ(Read(written, again), S_OK);
    ASSERT_EQ(again.GetAceCount(), 2);
    EXPECT_EQ(again.GetVaultionState(), 0x0Au);
    // The id set in memory does not come back from disk.
    EXPECT_EQ(again.GetAces()[1]->GetKeyId().GetSize(), 0);
}

TEST_F(FileTrailer, EntriesOfAnotherLayoutAreNotWritten)
{
    CVmFileMetadata record;
    // A record not read from a format-0 trailer holding a format-0 entry: WriteToFile returns
    // E_FAIL and the file keeps its 100 bytes.
    record.AddAce(std::make_unique<CVmFileAceV0>());
    record.GetAces()[0]->SetKind(4);
    const std::string path = m_folder / "mixed";
    WriteFileBytes(path, PatternBytes(100, 1));
    SectorSizeScope scope(512);
    CVmTranslationFile file;
    ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::ReadWrite), S_OK);
    EXPECT_EQ(record.WriteToFile(file, path), E_FAIL);
    EXPECT_EQ(ReadFileBytes(path), PatternBytes(100, 1));
}

TEST_F(FileTrailer, TrailerSizeCountsEveryEntryAndRoundsToTheSector)
{
    SectorSizeScope scope(4096);
    TrailerFields fields;
    fields.sector = fields.storedSector = 4096;
    fields.trailerSize = fields.trailerBytes = 4096;
    fields.dataSize = 4096;
    fields.count = 1;
    fields.entries = V1Entry(4, {}, 512);
    CVmFileMetadata record;
    ASSERT_EQ(Read(FileOf(fields), record, 4096), S_OK);
    // Header plus one 5 + 512-byte entry fit in one 4096-byte sector.
    EXPECT_EQ(record.GetTrailerSize(), 4096u);
    // Eight more entries of 5 + 27 + 512 bytes push the total past 4096, and the size rounds up to
    // the next sector.
    for (int i = 0; i < 8; ++i) {
        auto entry = record.CreateAce();
        entry->SetKeyId(CVmKeyId(1, 2048, PatternBytes(20, 1).data()));
        ASSERT_EQ(entry->SetWrappedSize(512), S_OK);
        record.AddAce(std::move(entry));
    }
    // 36 + (5 + 512) + 8 * (5 + 27 + 512) = 4905
    EXPECT_EQ(record.GetTrailerSize(), 8192u);
}

}  // namespace
