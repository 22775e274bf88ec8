/*
 * Tests the engine's in-place file encryption and decryption against the on-disk format. After
 * encryption a file holds its data area, padded with zeros up to the sector size, followed by a
 * one-sector trailer that begins with 'DDAF'. The fixture caches the owner's 2048-bit mobile key.
 * ReadRecord and DecryptDataArea read the trailer and decrypt the data with CVmFcc directly, so
 * the format is checked apart from the engine's own reading code. ExpectState compares the file
 * state and the caller's access that GetFileVaultionState reports. The other tests cover
 * re-keying, denied keys, the journal, held files, translation watches and their own-write mark,
 * names that are not UTF-8, and tables without AES.
 */
#include "EncryptionTestSupport.h"
#include "FileTranslationTestSupport.h"
#include "VmJournalTestSupport.h"

#include "ZiVir/rtl/file/GoFileFind.h"
#include "encryption/base/VmHResult.h"
#include "encryption/engine/PvAutoVaultionEngine.h"
#include "encryption/engine/VmTranslationWatch.h"
#include "encryption/keys/SeededRsaKeyPair.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmOwnWriteMark.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/FileAttributes.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestScratchFolder.h"
#include "tests/support/TestWriterCheckWays.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>

using namespace enctest;

namespace {

// Expected when a trailer names an unknown entry kind, and when an engine without AES meets an AES
// file.
constexpr HRESULT kNotSupported = MakeHResult(0x80070032u);

// Integer division rounds down, so adding multiple - 1 first rounds up: RoundUp(1000, 512) = 1511
// / 512 * 512 = 1024, and RoundUp(0, 512) = 0.
LONGLONG RoundUp(LONGLONG value, LONGLONG multiple) { return (value + multiple - 1) / multiple * multiple; }

mode_t ModeOf(const std::string& path)
{
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0);
    // Keeps the permission bits together with setuid, setgid and sticky; if stat fails, info stays
    // zeroed and this returns 0.
    return info.st_mode & 07777;
}

class FileTranslationEngine : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(m_engine.Initialize(), S_OK);
        AddCachedMobileKeys(m_engine, OwnerPassword(), {k2048});
    }
    void TearDown() override { m_engine.Uninitialize(); }

    // The record of a file as it is now.
    static void ReadRecord(const std::string& path, CVmFileMetadata& record)
    {
        // ASSERT in this void helper returns only from the helper, so the caller goes on with
        // whatever the record holds.
        CVmTranslationFile file;
        ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::Read), S_OK);
        ASSERT_EQ(record.ReadFromFile(file, path), S_OK);
    }

    // The data area decrypted with the engine's default key, without the
    // engine: the format as a reader of it sees it.
    static Bytes DecryptDataArea(CPvAutoVaultionEngine& engine, const std::string& path)
    {
        CVmFileMetadata record;
        ReadRecord(path, record);
        // The default key's kind and id pick the one trailer entry whose wrapped key it can open.
        CVmKey* key = engine.GetDefaultEngineKey();
        CVmFileAce* entry = nullptr;
        EXPECT_EQ(record.FindAce(static_cast<BYTE>(key->GetKind()), key->GetKeyId(), entry), S_OK);
        HCRYPTPROV provider = nullptr;
        HCRYPTKEY rsa = nullptr;
        EXPECT_EQ(engine.GetCspContext(provider), S_OK);
        EXPECT_EQ(key->GetCryptKey(rsa), S_OK);
        // CVmFcc gets the engine's provider and the key's RSA handle; AcquireFileKey then unwraps
        // the file key from the entry.
        CVmFcc fcc(provider, rsa);
        EXPECT_EQ(fcc.AcquireFileKey(record, *entry), S_OK);
        Bytes data = ReadFileBytes(path);
        // The file is cut to the data size, which drops the trailer and keeps the zero fill that
        // was encrypted with the data.
        data.resize(static_cast<std::size_t>(record.GetDataSize()));
        EXPECT_EQ(fcc.Translate(data.data(), data.size(), false), S_OK);
        return data;
    }

    void ExpectState(CPvAutoVaultionEngine& engine, const std::string& path, VaultionType state, VaultionType access)
    {
        // 0xDEAD sentinels show whether the call wrote both outputs.
        VaultionType fileState = 0xDEAD;
        VaultionType userAccess = 0xDEAD;
        ASSERT_EQ(engine.GetFileVaultionState(Wide(path), fileState, userAccess), S_OK) << path;
        EXPECT_EQ(fileState, state) << path;
        EXPECT_EQ(userAccess, access) << path;
    }

    CPvAutoVaultionEngine m_engine;
    vmtest::TestScratchFolder m_folder{"auto-engine"};
};

TEST_F(FileTranslationEngine, ThousandByteFileGetsTheDocumentedLayout)
{
    // 1000 bytes at a 512-byte sector round up to a 1024-byte data area, then a 512-byte trailer:
    // 1536 bytes.
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "thousand.bin";
    const Bytes plain = PatternBytes(1000, 1);
    WriteFileBytes(path, plain);
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);

    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 1536u);
    const BYTE* header = file.data() + 1024;
    EXPECT_EQ(Bytes(header, header + 4), (Bytes{'D', 'D', 'A', 'F'}));
    EXPECT_EQ(header[4], 1);                                                         // entry format
    EXPECT_EQ(Bytes(header + 5, header + 9), (Bytes{2, 0, 0x22, 0}));                // version, count offset
    // Little-endian 0x200.
    EXPECT_EQ(Bytes(header + 9, header + 13), (Bytes{0, 2, 0, 0}));                  // T = 512
    // Little-endian 0x3E8, the plain size, which the padded data area does not show.
    EXPECT_EQ(Bytes(header + 13, header + 21), (Bytes{0xE8, 3, 0, 0, 0, 0, 0, 0}));  // 1000
    EXPECT_EQ(header[21], 1);                                                        // AES-256
    EXPECT_EQ(Bytes(header + 22, header + 36), (Bytes{0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 1, 0}));
    // One entry: mobile kind, the 27-byte tagged id of the 2048-bit key,
    // 256 bytes of wrapped key.
    const CVmKeyId id = MobileKeyId(OwnerPassword(), k2048);
    // Kind 4, then the id length 27 as a little-endian 16-bit value.
    EXPECT_EQ(Bytes(header + 36, header + 39), (Bytes{4, 27, 0}));
    EXPECT_EQ(Bytes(header + 39, header + 66), Bytes(id.GetData(), id.GetData() + 27));
    // Little-endian 256, the length of the wrapped key that follows.
    EXPECT_EQ(Bytes(header + 66, header + 68), (Bytes{0, 1}));
    // From the wrapped key's end at 68 + 256 = 324, the rest of the 512-byte trailer is zero.
    EXPECT_TRUE(std::all_of(header + 68 + 256, header + 512, [](BYTE b) { return b == 0; }));

    // The data area is the plain bytes and zero fill up to the sector.
    Bytes expected = plain;
    // Padding to the 1024-byte data area: zeros fill bytes 1000 to 1023.
    expected.resize(1024, 0);
    EXPECT_EQ(DecryptDataArea(m_engine, path), expected);
}

struct RoundTripCase {
    DWORD sector;
    std::size_t size;
};

// Found by gtest through argument-dependent lookup and used to print a failing case's parameter.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << "sector " << c.sector << ", size " << c.size; }

class FileRoundTrip : public FileTranslationEngine, public testing::WithParamInterface<RoundTripCase> {};

TEST_P(FileRoundTrip, EncryptsAndDecryptsInPlace)
{
    const RoundTripCase c = GetParam();
    SectorSizeScope sectors(c.sector);
    const std::string path = m_folder / "round.bin";
    const Bytes plain = PatternBytes(c.size, 7);
    WriteFileBytes(path, plain);
    // A plain file reports state 0x01 and access 0x01.
    ExpectState(m_engine, path, 0x01, 0x01);

    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    const Bytes encrypted = ReadFileBytes(path);
    // The data area grows to whole sectors, e.g. 5000 at 512 is 5120; size 0 leaves no data area,
    // only the trailer.
    const LONGLONG dataSize = RoundUp(static_cast<LONGLONG>(c.size), c.sector);
    ASSERT_EQ(static_cast<LONGLONG>(encrypted.size()), dataSize + c.sector);
    EXPECT_EQ(Bytes(encrypted.end() - c.sector, encrypted.end() - c.sector + 4), (Bytes{'D', 'D', 'A', 'F'}));
    // Shorter files have fewer than 16 bytes to compare, so this check is skipped for them.
    if (c.size >= 16) {
        EXPECT_NE(Bytes(encrypted.begin(), encrypted.begin() + 16), Bytes(plain.begin(), plain.begin() + 16));
    }
    CVmFileMetadata record;
    ReadRecord(path, record);
    EXPECT_EQ(record.GetPlainSize(), static_cast<LONGLONG>(c.size));
    EXPECT_EQ(record.GetDataSize(), dataSize);
    EXPECT_EQ(record.GetSectorSize(), c.sector);
    // The owner can open what the owner encrypted: access 0x08 matches state 0x08.
    ExpectState(m_engine, path, 0x08, 0x08);

    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
    ExpectState(m_engine, path, 0x01, 0x01);
}

// Two sector sizes by seven sizes make 14 cases: empty, one byte, each side of a 512 boundary, an
// unaligned middle size, and exactly 4 MiB and one byte past it.
INSTANTIATE_TEST_SUITE_P(Sizes, FileRoundTrip, testing::ValuesIn([] {
                             std::vector<RoundTripCase> cases;
                             for (const DWORD sector : {512u, 4096u}) {
                                 for (const std::size_t size :
                                      {std::size_t{0}, std::size_t{1}, std::size_t{511}, std::size_t{512},
                                       std::size_t{5000}, std::size_t{0x400000}, std::size_t{0x400001}})
                                     cases.push_back({sector, size});
                             }
                             return cases;
                         }()),
                         [](const testing::TestParamInfo<RoundTripCase>& param) {
                             // Names such as "S512_5000"; gtest allows only letters, digits and
                             // underscores here.
                             return "S" + std::to_string(param.param.sector) + "_" + std::to_string(param.param.size);
                         });

TEST_F(FileTranslationEngine, EncryptingForTheSameKeysAgainChangesNothing)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "again.bin";
    WriteFileBytes(path, PatternBytes(5000, 2));
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    const Bytes once = ReadFileBytes(path);
    // 5000 bytes round up to 5120 of data, plus the 512-byte trailer.
    ASSERT_EQ(once.size(), 5120u + 512u);

    // The log is captured from this point, so only the second call's lines are searched.
    TestLog log;
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    EXPECT_NE(log.Take().find("   CPvAutoVaultionEngine::TranslateFile() - translation is not needed"),
              std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), once);
}

// The path another program appends to at the chosen step of a journalled
// translation.
std::string g_watchedAppendPath;
// Read by AppendWhileWatched; each row sets the step before its translation runs.
VmJournalStep g_watchedAppendStep = VmJournalStep::JournalRemoved;

void AppendWhileWatched(VmJournalStep step, DWORD index)
{
    // Appends one byte, only at the chosen step and its first call. The temporary stream is
    // destroyed at the end of the statement, which closes the file before the engine goes on.
    if (step == g_watchedAppendStep && index == 0) std::ofstream(g_watchedAppendPath, std::ios::app) << '!';
}

// What a translation's own write left is told to every watch of the thread
// that translates, as the engine's descriptor tells it before the journal
// goes, so an append made the moment the journal is gone is not in it. A
// translation that another program's write between two chunks stopped, and
// one that changes nothing, tell nothing.
TEST_F(FileTranslationEngine, AWatchHearsWhatTheTranslationsOwnWriteLeft)
{
    const JournalTestScope scope(512);
    // told is whether both watches get a state; when they do, it must be the file's state just
    // before the one-byte append.
    const struct {
        const char* name;
        // Whether the file is encrypted first, and what is done to it then.
        bool encrypted;
        bool decrypt;
        VmJournalStep appendAt;
        HRESULT result;
        bool told;
    } rows[] = {
        {"an append once the journal is gone", false, false, VmJournalStep::JournalRemoved, S_OK, true},
        {"an append between two chunks", true, true, VmJournalStep::ChunkWritten,
         HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION), false},
        {"nothing to do", true, false, VmJournalStep::JournalRemoved, S_OK, false},
    };
    // Rows run in order on files of their own, each named after its row.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string path = m_folder / row.name;
        WriteFileBytes(path, PatternBytes(kTestFileSize, 3));
        if (row.encrypted) {
            ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
        }
        g_watchedAppendPath = path;
        g_watchedAppendStep = row.appendAt;
        // Cleared again straight after the translation and before any ASSERT, so a failing row
        // cannot leave the hook set for the rows and tests that follow.
        CVmTranslationJournal::SetStepHookForTest(&AppendWhileWatched);
        // Two nested watches on the same thread; each must be told the same thing.
        const CVmTranslationWatch outer;
        const CVmTranslationWatch inner;
        EXPECT_EQ(row.decrypt ? m_engine.DecryptFile(Wide(path)) : m_engine.EncryptFile(Wide(path), 0x08), row.result);
        CVmTranslationJournal::SetStepHookForTest(nullptr);
        struct statx left {};
        struct statx outerLeft {};
        // GetLeft returns whether anything was told; its out value is read only when it was.
        ASSERT_EQ(inner.GetLeft(left), row.told);
        ASSERT_EQ(outer.GetLeft(outerLeft), row.told);
        if (!row.told) continue;
        struct stat now {};
        ASSERT_EQ(::stat(path.c_str(), &now), 0);
        EXPECT_EQ(left.stx_ino, now.st_ino);
        // The told size is one byte short of the size now: the append made once the journal was
        // gone came after the state was taken.
        EXPECT_EQ(left.stx_size + 1, static_cast<std::uint64_t>(now.st_size));
        // The outer watch gets the same size as the inner one.
        EXPECT_EQ(outerLeft.stx_size, left.stx_size);
    }
}

bool SameTime(const statx_timestamp& told, const timespec& found)
{
    // statx keeps tv_nsec unsigned and timespec keeps it as long, hence the cast before comparing.
    return told.tv_sec == found.tv_sec && static_cast<long>(told.tv_nsec) == found.tv_nsec;
}

// A watch that asks, outer or inner, has the engine leave the mark
// (VmOwnWriteMark.h) as the file's modification time after an encryption
// and a decryption, and the state told carries it; where none asks, the
// file keeps the time of the engine's last write.
TEST_F(FileTranslationEngine, AWatchThatAsksHasTheEnginesOwnWritesMarked)
{
    const JournalTestScope scope(512);
    const struct {
        const char* name;
        bool outerMarks;
        bool innerMarks;
    } rows[] = {
        {"no watch asks", false, false},
        {"the inner watch asks", false, true},
        {"the outer watch asks", true, false},
    };
    for (const auto& row : rows) {
        const std::string path = m_folder / row.name;
        WriteFileBytes(path, PatternBytes(kTestFileSize, 5));
        // Each row encrypts and then decrypts its file, so both directions are checked on one
        // file.
        for (const bool encrypt : {true, false}) {
            SCOPED_TRACE(std::string(row.name) + (encrypt ? ", encryption" : ", decryption"));
            // The wall clock before the call, the bound for an unmarked file's time.
            timespec start{};
            ASSERT_EQ(::clock_gettime(CLOCK_REALTIME, &start), 0);
            // The mark is read before and after the call, and the file's time must equal one of
            // the two, in case it changes while the call runs.
            const timespec markBefore = VmOwnWriteMark();
            struct statx left {};
            {
                const CVmTranslationWatch outer(row.outerMarks);
                const CVmTranslationWatch inner(row.innerMarks);
                ASSERT_EQ(encrypt ? m_engine.EncryptFile(Wide(path), 0x08) : m_engine.DecryptFile(Wide(path)), S_OK);
                // The inner watch is told a state in every row, asked for a mark or not.
                ASSERT_TRUE(inner.GetLeft(left));
            }
            const timespec markAfter = VmOwnWriteMark();
            struct stat now {};
            ASSERT_EQ(::stat(path.c_str(), &now), 0);
            // The times told must be the file's times now, marked or not.
            EXPECT_TRUE(SameTime(left.stx_mtime, now.st_mtim));
            EXPECT_TRUE(SameTime(left.stx_ctime, now.st_ctim));
            if (row.outerMarks || row.innerMarks) {
                // A marked time has no nanoseconds.
                EXPECT_EQ(now.st_mtim.tv_nsec, 0);
                EXPECT_TRUE(now.st_mtim.tv_sec == markBefore.tv_sec || now.st_mtim.tv_sec == markAfter.tv_sec)
                    << now.st_mtim.tv_sec << " is no mark of " << markBefore.tv_sec << " to " << markAfter.tv_sec;
            } else {
                // One second of slack below the start allows for clock granularity.
                EXPECT_GE(now.st_mtim.tv_sec, start.tv_sec - 1);
            }
        }
        // Encryption then decryption must give back the original bytes.
        EXPECT_EQ(ReadFileBytes(path), PatternBytes(kTestFileSize, 5));
    }
}

// Where the file's owner alone may set its times and the engine runs as
// somebody else who may write it, the mark is refused: the translation goes
// through all the same, the file keeps the time of the engine's last write,
// and the watch is told that.
TEST_F(FileTranslationEngine, AFileTheEngineMayNotMarkIsTranslatedUnmarked)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the engine as another user";
    const JournalTestScope scope(512);
    const std::string folder = m_folder / "shared";
    const std::string path = folder + "/file.bin";
    // The shared folder is open to every user, so that the other user can create the journal
    // beside the file.
    ASSERT_EQ(::mkdir(folder.c_str(), 0777), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    // Searchable but not listable by others, so the other user can reach the shared folder.
    ASSERT_EQ(::chmod(m_folder.Path().c_str(), 0711), 0);
    WriteFileBytes(path, PatternBytes(kTestFileSize, 6));
    // Encrypted while still root, so root owns the file.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    // Anyone may write the file, but only its owner or a privileged process may set its times to a
    // chosen value, so the mark is refused once root is given up.
    ASSERT_EQ(::chmod(path.c_str(), 0666), 0);
    EXPECT_TRUE(vmtest::FinishesInTime([&] {
        // Groups are dropped first, then the group id, then the user id, since after setuid the
        // process may no longer change its groups.
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return false;
        timespec start{};
        ::clock_gettime(CLOCK_REALTIME, &start);
        const CVmTranslationWatch watch(true);
        const HRESULT hr = m_engine.DecryptFile(Wide(path));
        struct statx left {};
        const bool told = watch.GetLeft(left);
        struct stat now {};
        const bool found = ::stat(path.c_str(), &now) == 0;
        // The time the engine's last write left, taken here as no earlier than one second before
        // the start.
        const bool unmarked = found && now.st_mtim.tv_sec >= start.tv_sec - 1;
        const bool ok = hr == S_OK && told && unmarked && SameTime(left.stx_mtime, now.st_mtim);
        // Failures inside the lambda only return false, so the details are printed to stderr.
        if (!ok)
            std::fprintf(stderr, "decryption 0x%08x, told %d, modified %lld.%09ld, started %lld\n",
                         static_cast<unsigned>(hr), told, static_cast<long long>(now.st_mtim.tv_sec),
                         now.st_mtim.tv_nsec, static_cast<long long>(start.tv_sec));
        return ok;
    }));
    EXPECT_EQ(ReadFileBytes(path), PatternBytes(kTestFileSize, 6));
}

TEST_F(FileTranslationEngine, ReKeyingRewritesOnlyTheTrailer)
{
    SectorSizeScope sectors(512);
    CPvVpKeyTransportEntries entries(true);
    entries.Add(CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 77).release());
    ASSERT_EQ(m_engine.SetKeys(entries), S_OK);

    const std::string path = m_folder / "rekey.bin";
    // 700 bytes past 4 MiB round up to 1024, so the data area is 0x400000 + 1024 bytes.
    const Bytes plain = PatternBytes(0x400000 + 700, 3);
    WriteFileBytes(path, plain);
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    const Bytes mobileOnly = ReadFileBytes(path);
    const std::size_t dataSize = 0x400000 + 1024;

    // 0x0A adds the common key (0x02) to the mobile key (0x08); only the trailer may change.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x0A), S_OK);
    const Bytes withCommon = ReadFileBytes(path);
    EXPECT_TRUE(std::equal(mobileOnly.begin(), mobileOnly.begin() + dataSize, withCommon.begin()));
    CVmFileMetadata record;
    ReadRecord(path, record);
    ASSERT_EQ(record.GetAceCount(), 2);
    // The existing mobile entry stays first, and the new common entry with id 77 follows it.
    EXPECT_EQ(record.GetAces()[0]->GetKind(), 4);
    EXPECT_EQ(record.GetAces()[1]->GetKind(), 1);
    EXPECT_EQ(record.GetAces()[1]->GetKeyId(), CVmKeyId(77));
    // The file now holds both kinds, but this engine can open only the mobile entry.
    ExpectState(m_engine, path, 0x0A, 0x08);

    // The company key opens it by itself.
    CPvAutoVaultionEngine company;
    ASSERT_EQ(company.Initialize(), S_OK);
    {
        const auto entry = CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 77);
        ASSERT_EQ(company.CreateEngineKey(*entry), S_OK);
    }
    // An engine with just the company key gets access 0x02 through the common entry.
    ExpectState(company, path, 0x0A, 0x02);

    // And back: the company entry goes, the data area stays.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    const Bytes back = ReadFileBytes(path);
    EXPECT_TRUE(std::equal(mobileOnly.begin(), mobileOnly.begin() + dataSize, back.begin()));
    // The common entry is gone, so the company engine has no access and is denied.
    ExpectState(company, path, 0x08, 0);
    EXPECT_EQ(company.DecryptFile(Wide(path)), E_ACCESSDENIED);

    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
    company.Uninitialize();
}

// A common key also serves as the group key; a file encrypted for both asks
// for nothing more when it is encrypted for them again.
TEST_F(FileTranslationEngine, GroupEntriesPairWithTheGroupKey)
{
    SectorSizeScope sectors(512);
    CPvVpKeyTransportEntries entries(true);
    entries.Add(CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 77).release());
    ASSERT_EQ(m_engine.SetKeys(entries), S_OK);

    const std::string path = m_folder / "group.bin";
    WriteFileBytes(path, PatternBytes(3000, 15));
    // 0x1A adds 0x10 to the mobile and common pair, and yields three entries.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x1A), S_OK);
    CVmFileMetadata record;
    ReadRecord(path, record);
    ASSERT_EQ(record.GetAceCount(), 3);
    EXPECT_EQ(record.GetVaultionState(), 0x1Au);
    const Bytes once = ReadFileBytes(path);

    TestLog log;
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x1A), S_OK);
    // The second call with the same types finds nothing to do and leaves the bytes as they are.
    EXPECT_NE(log.Take().find("translation is not needed"), std::string::npos);
    EXPECT_EQ(ReadFileBytes(path), once);
}

TEST_F(FileTranslationEngine, AnotherPasswordIsDeniedAndChangesNothing)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "denied.bin";
    WriteFileBytes(path, PatternBytes(5000, 4));
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    const Bytes encrypted = ReadFileBytes(path);

    CPvAutoVaultionEngine stranger;
    ASSERT_EQ(stranger.Initialize(), S_OK);
    AddCachedMobileKeys(stranger, StrangerPassword(), {k2048});
    // A stranger's key matches no entry: both calls are denied and the file stays byte for byte.
    EXPECT_EQ(stranger.DecryptFile(Wide(path)), E_ACCESSDENIED);
    EXPECT_EQ(stranger.EncryptFile(Wide(path), 0x08), E_ACCESSDENIED);
    EXPECT_EQ(ReadFileBytes(path), encrypted);
    // The state stays visible to anyone; access drops to 0.
    ExpectState(stranger, path, 0x08, 0);
    stranger.Uninitialize();
}

TEST_F(FileTranslationEngine, EntryWithoutWrappedKeyOpensNothing)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "emptyentry.bin";
    WriteFileBytes(path, PatternBytes(3000, 5));
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    {
        CVmTranslationFile file;
        ASSERT_EQ(file.Open(path, CVmTranslationFile::Access::ReadWrite), S_OK);
        CVmFileMetadata record;
        ASSERT_EQ(record.ReadFromFile(file, path), S_OK);
        // The entry keeps its kind and id but carries no wrapped key, so no key can be unwrapped
        // from it.
        ASSERT_EQ(record.GetAces()[0]->SetWrappedSize(0), S_OK);
        ASSERT_EQ(record.WriteToFile(file, path), S_OK);
    }
    const Bytes before = ReadFileBytes(path);
    EXPECT_EQ(m_engine.DecryptFile(Wide(path)), E_ACCESSDENIED);
    EXPECT_EQ(ReadFileBytes(path), before);
    // With no openable entry, the owner's access is 0 and decryption is denied, leaving the file
    // untouched.
    ExpectState(m_engine, path, 0x08, 0);
}

TEST_F(FileTranslationEngine, ReadOnlyFileStaysReadOnly)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "readonly.bin";
    const Bytes plain = PatternBytes(5000, 6);
    WriteFileBytes(path, plain);
    // Read-only for everyone, yet the engine must still translate the file and put the same mode
    // back afterwards.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    EXPECT_EQ(ModeOf(path), 0444u);
    ExpectState(m_engine, path, 0x08, 0x08);
    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ModeOf(path), 0444u);
    EXPECT_EQ(ReadFileBytes(path), plain);
}

TEST_F(FileTranslationEngine, ForcedAttributesMarkEncryptedFilesReadOnly)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "forced.bin";
    WriteFileBytes(path, PatternBytes(900, 16));
    EXPECT_FALSE(m_engine.IsHideForced());
    // With hide forced, an encrypted file loses every write bit.
    m_engine.SetHideForced(true);
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    EXPECT_EQ(ModeOf(path) & 0222, 0u);
    // Nothing to do: the attributes stay as they are.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    EXPECT_EQ(ModeOf(path) & 0222, 0u);
    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    // Decryption gives the owner write access back.
    EXPECT_NE(ModeOf(path) & 0200, 0u);
    DWORD attributes = 0;
    ASSERT_EQ(m_engine.GetFileAttributesHideForced(path, attributes), S_OK);
    // The decrypted file reports plain attributes through the forced-attribute query.
    EXPECT_EQ(attributes, FILE_ATTRIBUTE_NORMAL);
    m_engine.Uninitialize();
    // Uninitialize resets the flag.
    EXPECT_FALSE(m_engine.IsHideForced());
}

TEST_F(FileTranslationEngine, CompanyKeyThatCannotWrapIsLeftOutAndLogged)
{
    SectorSizeScope sectors(512);
    // A 256-bit RSA key is too short to carry a 33-byte wrapped key.
    CSeededRsaKeyPair tiny;
    const BYTE seed[] = {1, 2, 3};
    // A 256-bit key from a fixed three-byte seed.
    ASSERT_EQ(tiny.GenerateFromSeed(seed, sizeof seed, 256, CSeededRsaKeyPair::kPublicExponent), S_OK);
    DWORD length = 0;
    // The size query only fills length; its result is not checked.
    tiny.ExportPrivateKeyBlob(nullptr, length);
    Bytes blob(length);
    ASSERT_EQ(tiny.ExportPrivateKeyBlob(blob.data(), length), S_OK);
    CPvVpKeyTransportEntries entries(true);
    entries.Add(CompanyEntry(blob, VM_KEY_KIND_COMMON, 5).release());
    ASSERT_EQ(m_engine.SetKeys(entries), S_OK);
    ASSERT_TRUE(m_engine.HasKeys());

    const std::string path = m_folder / "tiny.bin";
    const Bytes plain = PatternBytes(2000, 7);
    WriteFileBytes(path, plain);
    TestLog log;
    // Encryption succeeds with the mobile entry alone; the common entry that could not be added is
    // logged by its kind.
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x0A), S_OK);
    const std::string text = log.Take();
    EXPECT_NE(text.find("CPvAutoVaultionEngine::TranslateFile() - failed to add FACE for key type=1"),
              std::string::npos)
        << text;
    // The state shows only mobile, because the common entry was never written.
    ExpectState(m_engine, path, 0x08, 0x08);
    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
}

// A format-0 file keeps format 0 when it is re-keyed: its new entries are
// written in the format-0 layout.
TEST_F(FileTranslationEngine, FormatZeroFileIsReKeyedInFormatZero)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "v0.bin";
    const Bytes plain = PatternBytes(3000, 8);
    WriteFileBytes(path, plain);
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);

    // The same file as an older writer made it: format 0, the entry without
    // its key id.
    Bytes file = ReadFileBytes(path);
    // The trailer is the last 512 bytes of the file.
    BYTE* header = file.data() + file.size() - 512;
    // The id length's low byte, from the {4, 27, 0} layout of kind then 16-bit length.
    const std::size_t idSize = header[37];
    // The wrapped key starts after kind, id length, id and wrapped length: 36 + 1 + 2 + 27 + 2 =
    // 68.
    const Bytes wrapped(header + 36 + 5 + idSize, header + 36 + 5 + idSize + 256);
    std::fill(header + 36, header + 512, 0);
    header[4] = 0;
    // The format-0 entry: kind 4, then the wrapped length 256 as little-endian {0, 1}, then the
    // wrapped key at 39.
    header[36] = 4;
    header[37] = 0;
    header[38] = 1;
    std::copy(wrapped.begin(), wrapped.end(), header + 39);
    WriteFileBytes(path, file);
    ExpectState(m_engine, path, 0x08, 0x08);

    CPvVpKeyTransportEntries entries(true);
    entries.Add(CompanyEntry(CompanyPassword(), k1024, VM_KEY_KIND_COMMON, 77).release());
    ASSERT_EQ(m_engine.SetKeys(entries), S_OK);
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x0A), S_OK);
    const Bytes rekeyed = ReadFileBytes(path);
    ASSERT_EQ(rekeyed.size(), 3072u + 512u);
    const BYTE* newHeader = rekeyed.data() + 3072;
    EXPECT_EQ(newHeader[4], 0);
    // Entry count at offset 34, the count offset that the layout test shows as 0x22.
    EXPECT_EQ(newHeader[34], 2);
    // The mobile entry keeps its format-0 layout, with no id.
    EXPECT_EQ(Bytes(newHeader + 36, newHeader + 39), (Bytes{4, 0, 1}));
    // The second entry starts after 3 + 256 bytes: kind 1 with a 128-byte wrapped key, the size a
    // 1024-bit key gives.
    EXPECT_EQ(Bytes(newHeader + 36 + 259, newHeader + 36 + 262), (Bytes{1, 128, 0}));
    ExpectState(m_engine, path, 0x0A, 0x08);

    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
}

TEST_F(FileTranslationEngine, TrailerOfUnknownKindsIsNotEncryptedAgain)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "unknown.bin";
    WriteFileBytes(path, PatternBytes(3000, 9));
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    Bytes file = ReadFileBytes(path);
    // 36 is the first entry's kind byte; kind 9 is none the engine knows.
    file[file.size() - 512 + 36] = 9;  // the only entry's kind
    WriteFileBytes(path, file);

    // A trailer the engine cannot read makes the file report as plain.
    ExpectState(m_engine, path, 0x01, 0x01);
    // Both calls refuse rather than encrypt the file a second time, and leave it unchanged.
    EXPECT_EQ(m_engine.EncryptFile(Wide(path), 0x08), kNotSupported);
    EXPECT_EQ(m_engine.DecryptFile(Wide(path)), kNotSupported);
    EXPECT_EQ(ReadFileBytes(path), file);
}

TEST_F(FileTranslationEngine, WithoutLoginNothingIsEncrypted)
{
    SectorSizeScope sectors(512);
    CPvAutoVaultionEngine engine;
    ASSERT_EQ(engine.Initialize(), S_OK);
    const std::string path = m_folder / "nologin.bin";
    const Bytes plain = PatternBytes(700, 10);
    WriteFileBytes(path, plain);
    // No keys were added to this engine, so encryption is denied and the file stays as it was.
    EXPECT_EQ(engine.EncryptFile(Wide(path), 0x08), E_ACCESSDENIED);
    EXPECT_EQ(ReadFileBytes(path), plain);
    engine.Uninitialize();
}

TEST_F(FileTranslationEngine, FilesThatCannotBeOpened)
{
    SectorSizeScope sectors(512);
    const std::string missing = m_folder / "missing.bin";
    EXPECT_EQ(m_engine.EncryptFile(Wide(missing), 0x08), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    VaultionType state = 0xDEAD;
    VaultionType access = 0xDEAD;
    // The state query reports its own open error and leaves both outputs unwritten.
    EXPECT_EQ(m_engine.GetFileVaultionState(Wide(missing), state, access), VM_E_STATE_OPEN);
    EXPECT_EQ(state, 0xDEADu);
    EXPECT_EQ(access, 0xDEADu);

    // Another of our writers holds the file.
    const std::string busy = m_folder / "busy.bin";
    const Bytes plain = PatternBytes(700, 11);
    WriteFileBytes(busy, plain);
    const int fd = ::open(busy.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // An exclusive flock on the file makes the engine report a sharing violation.
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(m_engine.EncryptFile(Wide(busy), 0x08), HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    // The held file also cannot be opened for the state query.
    EXPECT_EQ(m_engine.GetFileVaultionState(Wide(busy), state, access), VM_E_STATE_OPEN);
    ::close(fd);
    EXPECT_EQ(ReadFileBytes(busy), plain);
}

// The journal is the engine's own file beside the user's: a link at its
// name is never followed, so no other file is read or written as the
// journal; the file is refused until the link is gone.
TEST_F(FileTranslationEngine, ALinkAtTheJournalsNameIsNotFollowed)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "linked.txt";
    const Bytes plain = PatternBytes(2000, 13);
    WriteFileBytes(path, plain);
    const std::string target = m_folder / "other.bin";
    const Bytes other = PatternBytes(4096, 14);
    WriteFileBytes(target, other);
    // The journal path is taken by a link to another file.
    ASSERT_EQ(::symlink(target.c_str(), VmJournalPathFor(path).c_str()), 0);
    // Refused as access denied; neither the user's file nor the link's target is touched.
    EXPECT_EQ(m_engine.EncryptFile(Wide(path), 0x08), E_ACCESSDENIED);
    EXPECT_EQ(ReadFileBytes(path), plain);
    EXPECT_EQ(ReadFileBytes(target), other);
    ASSERT_EQ(::unlink(VmJournalPathFor(path).c_str()), 0);
    // With the link gone, the same call succeeds.
    EXPECT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
}

// Another program that holds the file open for writing without any lock (a
// shell's `exec 3>>file`, an editor, a logger) would write behind the
// trailer once the file is encrypted: Encrypt and Decrypt refuse the file as
// in use and leave it byte for byte. One that only reads it is no obstacle.
// The lease answers for the owner of the file; the table of what processes
// hold open stands in where no lease can be had.
class HeldFileTranslation : public FileTranslationEngine, public testing::WithParamInterface<vmplat::WriterCheckMode> {
protected:
    const vmtest::WriterCheckWay m_way{GetParam()};
};

TEST_P(HeldFileTranslation, AWriterOfAnotherProgramIsRefusedAReaderIsNot)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "held.txt";
    const Bytes plain = PatternBytes(3000, 12);
    WriteFileBytes(path, plain);
    enum class Operation { Encrypt, Decrypt };
    struct Row {
        const char* name;
        Operation operation;
        int holder;
        bool refused;
    };
    // Rows run in order on one file: a refused encrypt, an encrypt, a refused decrypt, a decrypt,
    // so the file ends plain again.
    const Row rows[] = {
        {"encrypt beside an appending writer", Operation::Encrypt, O_WRONLY | O_APPEND, true},
        {"encrypt beside a reader", Operation::Encrypt, O_RDONLY, false},
        {"decrypt beside a reading writer", Operation::Decrypt, O_RDWR, true},
        {"decrypt beside a reader", Operation::Decrypt, O_RDONLY, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Bytes before = ReadFileBytes(path);
        {
            // The child holds the file open with the row's flags until the end of this block.
            const vmtest::ChildHolder holder(path, row.holder);
            ASSERT_TRUE(holder.Held());
            const HRESULT hr = row.operation == Operation::Encrypt ? m_engine.EncryptFile(Wide(path), 0x08)
                                                                   : m_engine.DecryptFile(Wide(path));
            EXPECT_EQ(hr, row.refused ? HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION) : S_OK);
        }
        if (row.refused) {
            EXPECT_EQ(ReadFileBytes(path), before);
            // A refused translation leaves no journal behind.
            EXPECT_FALSE(CVmTranslationFile::Exists(VmJournalPathFor(path)));
        } else {
            // Where the holder only reads, the translation goes through and changes the bytes.
            EXPECT_NE(ReadFileBytes(path), before);
        }
    }
    EXPECT_EQ(ReadFileBytes(path), plain);
}

INSTANTIATE_TEST_SUITE_P(Ways, HeldFileTranslation, vmtest::WriterCheckWays(), vmtest::WriterCheckWayName);

// File names are bytes. A name that is not UTF-8 beside the name its bytes
// would turn into were they replaced by U+FFFD: every file the folder lists
// is queried and translated through its own wide name, and never the other.
TEST_F(FileTranslationEngine, NamesThatAreNotUtf8NameTheirOwnFile)
{
    SectorSizeScope sectors(512);
    // The lone 0xFF byte is not valid UTF-8.
    const std::string stray = m_folder / "bad\xFF.bin";
    // The UTF-8 bytes of U+FFFD, the name a lossy conversion of the first name would give.
    const std::string replaced = m_folder / "bad\xEF\xBF\xBD.bin";
    const Bytes strayPlain = PatternBytes(1500, 13);
    const Bytes replacedPlain = PatternBytes(900, 14);
    WriteFileBytes(stray, strayPlain);
    WriteFileBytes(replaced, replacedPlain);

    std::vector<std::wstring> listed;
    CGoFileFind find((m_folder / "").c_str());
    // FindNextFile moves to the current match and returns whether another follows, so it runs
    // before each path is read.
    for (bool more = find.FindFile("bad*"); more;) {
        more = find.FindNextFile();
        listed.push_back(Wide(find.GetFilePath()));
    }
    ASSERT_EQ(listed.size(), 2u);
    for (const std::wstring& name : listed) {
        VaultionType state = 0;
        VaultionType access = 0;
        // Each listed wide name must reach its own file, both still plain.
        EXPECT_EQ(m_engine.GetFileVaultionState(name, state, access), S_OK);
        EXPECT_EQ(state, 0x01u);
    }

    ASSERT_EQ(m_engine.EncryptFile(Wide(stray), 0x08), S_OK);
    ExpectState(m_engine, stray, 0x08, 0x08);
    // Encrypting the 0xFF name must not touch the file with the replaced name.
    ExpectState(m_engine, replaced, 0x01, 0x01);
    EXPECT_EQ(ReadFileBytes(replaced), replacedPlain);
    // 1500 bytes round up to a 1536-byte data area.
    EXPECT_EQ(DecryptDataArea(m_engine, stray).size(), 1536u);
    ASSERT_EQ(m_engine.DecryptFile(Wide(stray)), S_OK);
    EXPECT_EQ(ReadFileBytes(stray), strayPlain);
}

TEST_F(FileTranslationEngine, TripleDesFilesAndTablesWithoutAes)
{
    SectorSizeScope sectors(512);
    const std::string aesPath = m_folder / "aes.bin";
    WriteFileBytes(aesPath, PatternBytes(1500, 12));
    ASSERT_EQ(m_engine.EncryptFile(Wide(aesPath), 0x08), S_OK);
    const Bytes aesFile = ReadFileBytes(aesPath);

    // The flag is set only around Initialize and cleared before the ASSERT, so a failure cannot
    // leave it set.
    CVmAlgorithmTable::SetForceTripleDesForTest(true);
    CPvAutoVaultionEngine engine;
    const HRESULT initialized = engine.Initialize();
    CVmAlgorithmTable::SetForceTripleDesForTest(false);
    ASSERT_EQ(initialized, S_OK);
    AddCachedMobileKeys(engine, OwnerPassword(), {k2048});

    const std::string path = m_folder / "3des.bin";
    const Bytes plain = PatternBytes(1500, 13);
    WriteFileBytes(path, plain);
    ASSERT_EQ(engine.EncryptFile(Wide(path), 0x08), S_OK);
    const Bytes file = ReadFileBytes(path);
    ASSERT_EQ(file.size(), 1536u + 512u);
    // Algorithm byte at trailer offset 21, where the layout test shows 1 for AES-256.
    EXPECT_EQ(file[1536 + 21], 3);
    // A file with AES is no file for a system without it.
    EXPECT_EQ(engine.DecryptFile(Wide(aesPath)), kNotSupported);
    // The refused AES file is left as it was.
    EXPECT_EQ(ReadFileBytes(aesPath), aesFile);

    // Where AES is, 3DES files still open.
    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_EQ(ReadFileBytes(path), plain);
    engine.Uninitialize();
}

TEST_F(FileTranslationEngine, EmptyFileHoldsOnlyTheTrailer)
{
    SectorSizeScope sectors(4096);
    const std::string path = m_folder / "empty.bin";
    WriteFileBytes(path, {});
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    // An empty file has no data area, only the 4096-byte trailer.
    EXPECT_EQ(ReadFileBytes(path).size(), 4096u);
    ExpectState(m_engine, path, 0x08, 0x08);
    ASSERT_EQ(m_engine.DecryptFile(Wide(path)), S_OK);
    EXPECT_TRUE(ReadFileBytes(path).empty());
}

TEST_F(FileTranslationEngine, PasswordTitleStaysEmpty)
{
    SectorSizeScope sectors(512);
    const std::string path = m_folder / "title.bin";
    WriteFileBytes(path, PatternBytes(100, 14));
    ASSERT_EQ(m_engine.EncryptFile(Wide(path), 0x08), S_OK);
    CGoPtrVector<CPvVpmRepositoryKeySet> keySets(true);
    std::wstring title = L"old";
    // An empty list of key sets gives S_OK and clears the title.
    EXPECT_EQ(m_engine.GetPasswordTitle(Wide(path), keySets, title, 0), S_OK);
    EXPECT_TRUE(title.empty());
    title = L"old";
    // A missing file returns its open error and still clears the title.
    EXPECT_EQ(m_engine.GetPasswordTitle(Wide(m_folder / "none"), keySets, title, 0),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(title.empty());
}

}  // namespace
