// covers VmTranslationJournal and the engine's journal (PvAutoVaultionEngineJournal).
#include "VmJournalTestSupport.h"

#include "encryption/base/VmHResult.h"
#include "encryption/repository/PvVpmRepositoryKeySet.h"
#include "platform/LittleEndian.h"
#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <limits>

#include <zlib.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace enctest;

namespace {

TEST(VmJournalName, MarksTheProgramsOwnFiles)
{
    EXPECT_EQ(VmJournalPathFor("/media/stick/report.doc"), "/media/stick/.report.doc.vmjournal");
    EXPECT_EQ(VmJournalPathFor("report.doc"), ".report.doc.vmjournal");

    const std::string longName(250, 'n');
    const std::string longJournal = VmJournalPathFor("/media/stick/" + longName);
    const std::string journalName = longJournal.substr(longJournal.find_last_of('/') + 1);
    EXPECT_LE(journalName.size(), 255u);
    EXPECT_TRUE(IsVmJournalName(journalName));
    EXPECT_NE(longJournal, VmJournalPathFor("/media/stick/" + longName + "x"));

    const struct {
        const char* name;
        bool journal;
    } cases[] = {
        {".report.doc.vmjournal", true}, {".x.vmjournal", true},       {"report.vmjournal", false},
        {".vmjournal", false},           {"..vmjournal", false},       {".report.doc.vmjournal~", false},
        {".report.doc", false},          {".vm-00ff.vmjournal", true},
    };
    for (const auto& c : cases) EXPECT_EQ(IsVmJournalName(c.name), c.journal) << c.name;
}

// A decrypting journal whose check value is right but whose data area needs
// more chunks than a 32-bit index can count (the count would wrap, or its
// rounding overflow) is no journal of ours.
TEST(VmJournalLoad, RefusesMoreChunksThanAnIndexCounts)
{
    constexpr DWORD kChunk = 512;
    const struct {
        const char* name;
        LONGLONG dataSize;
        HRESULT result;
    } cases[] = {
        {"largest count", LONGLONG{0xFFFFFFFF} * kChunk, S_OK},
        {"count that wraps to 0", LONGLONG{1} << 41, HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
        {"rounding overflows", std::numeric_limits<LONGLONG>::max() - (kChunk - 1),
         HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)},
    };
    vmtest::TestScratchFolder folder("journal");
    const std::string path = folder / "file.bin";
    for (const auto& c : cases) {
        CVmTranslationJournal::Record record;
        record.operation = VmJournalOperation::Decrypt;
        record.sectorSize = 512;
        record.chunkSize = kChunk;
        record.plainSize = 1;
        record.dataSize = 512;
        record.oldTrailer.assign(512, 0);
        {
            CVmTranslationJournal written;
            ASSERT_EQ(written.Create(path, record), S_OK) << c.name;
        }
        // The data size goes in afterwards, with the check value made anew.
        Bytes bytes = ReadFileBytes(VmJournalPathFor(path));
        for (int i = 0; i < 8; ++i) bytes[32 + i] = static_cast<BYTE>(static_cast<ULONGLONG>(c.dataSize) >> (8 * i));
        uLong crc = crc32(0, bytes.data(), 60);
        crc = crc32(crc, bytes.data() + 64, 512);
        for (int i = 0; i < 4; ++i) bytes[60 + i] = static_cast<BYTE>(crc >> (8 * i));
        WriteFileBytes(VmJournalPathFor(path), bytes);

        CVmTranslationJournal journal;
        auto loaded = CVmTranslationJournal::LoadResult::Absent;
        EXPECT_EQ(journal.Load(path, loaded, false), c.result) << c.name;
        EXPECT_EQ(loaded, CVmTranslationJournal::LoadResult::Loaded) << c.name;
        if (c.result == S_OK) {
            EXPECT_EQ(journal.GetRecord().GetChunkCount(), 0xFFFFFFFFu) << c.name;
        }
        ASSERT_EQ(CVmTranslationJournal::RemoveTorn(path), S_OK) << c.name;
    }
}

// Refuses, with one code, the changes a predicate picks; everything else
// goes through.
class Refuser : public IVmTranslationFileObserver {
public:
    Refuser(std::function<bool(const std::string& path, bool write)> pick, HRESULT code)
        : m_pick(std::move(pick)), m_code(code)
    {}
    HRESULT OnCreate(const std::string& path) override { return Decide(path, true); }
    HRESULT OnWrite(const std::string& path, LONGLONG, const BYTE*, DWORD) override { return Decide(path, true); }
    HRESULT OnSetEnd(const std::string& path, LONGLONG) override { return Decide(path, true); }
    HRESULT OnFlush(const std::string& path) override { return Decide(path, false); }
    HRESULT OnRemove(const std::string&) override { return S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }

private:
    HRESULT Decide(const std::string& path, bool write) { return m_pick(path, write) ? m_code : S_OK; }

    std::function<bool(const std::string&, bool)> m_pick;
    HRESULT m_code;
};

// Refuses the removal of one file (the journal): an operation then ends with
// its file finished and the journal still beside it.
class RemoveRefuser : public IVmTranslationFileObserver {
public:
    RemoveRefuser(std::string path, HRESULT code) : m_path(std::move(path)), m_code(code) {}
    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string&, LONGLONG, const BYTE*, DWORD) override { return S_OK; }
    HRESULT OnSetEnd(const std::string&, LONGLONG) override { return S_OK; }
    HRESULT OnFlush(const std::string&) override { return S_OK; }
    HRESULT OnRemove(const std::string& path) override { return path == m_path ? m_code : S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }

private:
    std::string m_path;
    HRESULT m_code;
};

// A device like an exFAT stick: room cannot be set aside in a file, and the
// journal, its room taken as it is written, fits. The file's fault:
enum class StickFault {
    None,
    // Nothing fits past the file's size: a write or end past it fails.
    NoRoom,
    // The device finds it full only when the grown file is flushed.
    FullAtFlush,
    // The device goes away once the file has grown: every later write, end
    // and flush of the file fails.
    Pulled,
};

class FullDevice : public IVmTranslationFileObserver {
public:
    FullDevice(std::string path, StickFault fault) : m_path(std::move(path)), m_fault(fault)
    {
        struct stat info {};
        m_size = ::stat(m_path.c_str(), &info) == 0 ? info.st_size : 0;
    }
    HRESULT OnCreate(const std::string&) override { return S_OK; }
    HRESULT OnWrite(const std::string& path, LONGLONG offset, const BYTE*, DWORD count) override
    {
        if (path != m_path) return S_OK;
        if (m_gone) return kGone;
        const bool past = offset + count > m_size;
        if (past && m_fault == StickFault::NoRoom) return kFull;
        m_grown = m_grown || past;
        m_gone = m_grown && m_fault == StickFault::Pulled;
        return S_OK;
    }
    HRESULT OnSetEnd(const std::string& path, LONGLONG size) override
    {
        if (path != m_path) return S_OK;
        if (m_gone) return kGone;
        return size > m_size && m_fault == StickFault::NoRoom ? kFull : S_OK;
    }
    HRESULT OnFlush(const std::string& path) override
    {
        if (path != m_path) return S_OK;
        if (m_gone) return kGone;
        if (!m_grown || m_fault != StickFault::FullAtFlush || m_toldFull) return S_OK;
        m_toldFull = true;
        return kFull;
    }
    HRESULT OnRemove(const std::string&) override { return S_OK; }
    HRESULT OnFlushFolder(const std::string&) override { return S_OK; }
    HRESULT OnReserve(const std::string&, LONGLONG, LONGLONG) override
    {
        return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }

    static constexpr HRESULT kFull = HRESULT_FROM_WIN32(ERROR_DISK_FULL);
    static constexpr HRESULT kGone = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);

private:
    std::string m_path;
    StickFault m_fault;
    LONGLONG m_size = 0;
    bool m_grown = false;
    bool m_toldFull = false;
    bool m_gone = false;
};

class Journalled : public testing::Test {
protected:
    Journalled() : m_scope(512), m_engine(OwnerEngine(kAes)) {}

    std::wstring Wide() const { return vmplat::Utf8ToWide(m_path); }
    bool JournalExists() const { return VmHasJournal(m_path); }

    // Runs the operation with the journal's removal refused; the code it
    // ends with.
    HRESULT RunKeepingJournal(JournalOp op)
    {
        RemoveRefuser keep(VmJournalPathFor(m_path), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        CVmTranslationFile::SetObserverForTest(&keep);
        const HRESULT hr = RunOp(m_engine, op, m_path);
        CVmTranslationFile::SetObserverForTest(nullptr);
        return hr;
    }

    // The next access, the device back, finishes the operation: the file
    // is in the operation's final state, its journal gone, its content the
    // original.
    void ExpectFinishedAtTheNextAccess(JournalOp op)
    {
        VaultionType state = 0;
        VaultionType access = 0;
        ASSERT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), S_OK);
        EXPECT_EQ(state, FinalState(op));
        EXPECT_FALSE(JournalExists());
        EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
    }

    // Encrypts a plain file until the device goes away half-way.
    void InterruptEncryption()
    {
        PrepareFor(m_engine, JournalOp::Encrypt, m_path, m_original);
        int fileWrites = 0;
        Refuser refuser(
            [&](const std::string& path, bool write) { return path == m_path && write && ++fileWrites > 2; },
            HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
        CVmTranslationFile::SetObserverForTest(&refuser);
        EXPECT_TRUE(FAILED(RunOp(m_engine, JournalOp::Encrypt, m_path)));
        CVmTranslationFile::SetObserverForTest(nullptr);
        ASSERT_TRUE(JournalExists());
    }

    JournalTestScope m_scope;
    CPvAutoVaultionEngine& m_engine;
    vmtest::TestScratchFolder m_folder{"journal"};
    std::string m_path = m_folder / "file.bin";
    Bytes m_original = PatternBytes(kTestFileSize, 41);
};

// A full device or a folder that takes no new file: the operation fails with
// the device's error before the file is touched, and leaves no journal.
TEST_F(Journalled, JournalThatCannotBeWrittenStopsBeforeTheFile)
{
    const std::string journal = VmJournalPathFor(m_path);
    const struct {
        const char* what;
        bool onCreate;
        HRESULT code;
    } cases[] = {
        {"device full while writing the journal", false, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
        {"device full when creating it", true, HRESULT_FROM_WIN32(ERROR_DISK_FULL)},
        {"read-only folder", true, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    };
    for (const auto& c : cases) {
        for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey, JournalOp::Decrypt}) {
            SCOPED_TRACE(std::string(c.what) + ", " + Name(op));
            PrepareFor(m_engine, op, m_path, m_original);
            const Bytes before = ReadFileBytes(m_path);
            bool created = false;
            Refuser refuser(
                [&](const std::string& path, bool) {
                    if (path != journal) return false;
                    if (c.onCreate) return true;
                    const bool refuse = created;
                    created = true;
                    return refuse;
                },
                c.code);
            CVmTranslationFile::SetObserverForTest(&refuser);
            const HRESULT hr = RunOp(m_engine, op, m_path);
            CVmTranslationFile::SetObserverForTest(nullptr);
            EXPECT_EQ(hr, c.code);
            EXPECT_EQ(ReadFileBytes(m_path), before);
            EXPECT_FALSE(JournalExists());
        }
    }
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DISK_FULL), MakeHResult(0x80070070u));
}

// Encryption and re-keying grow the file. On a device that cannot set room
// aside and has none past the file, the operation fails as the device is
// full, the file byte for byte as it was and no journal beside it; with the
// room there, it goes through.
TEST_F(Journalled, FullDeviceWithoutReservationLeavesTheFileAsItWas)
{
    for (const StickFault fault : {StickFault::NoRoom, StickFault::FullAtFlush}) {
        for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey}) {
            SCOPED_TRACE(std::string(Name(op)) + (fault == StickFault::NoRoom ? ", no room" : ", full at the flush"));
            const VaultionType initial = PrepareFor(m_engine, op, m_path, m_original);
            const Bytes before = ReadFileBytes(m_path);
            FullDevice device(m_path, fault);
            CVmTranslationFile::SetObserverForTest(&device);
            const HRESULT hr = RunOp(m_engine, op, m_path);
            CVmTranslationFile::SetObserverForTest(nullptr);
            EXPECT_EQ(hr, FullDevice::kFull);
            EXPECT_TRUE(ReadFileBytes(m_path) == before);
            EXPECT_FALSE(JournalExists());
            VaultionType state = 0;
            VaultionType access = 0;
            ASSERT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), S_OK);
            EXPECT_EQ(state, initial);

            FullDevice roomy(m_path, StickFault::None);
            CVmTranslationFile::SetObserverForTest(&roomy);
            EXPECT_EQ(RunOp(m_engine, op, m_path), S_OK);
            CVmTranslationFile::SetObserverForTest(nullptr);
            EXPECT_FALSE(JournalExists());
            const FileContent content = ContentOf(m_engine, m_path);
            EXPECT_EQ(content.state, FinalState(op));
            EXPECT_TRUE(content.plain == m_original);
        }
    }
}

// The device goes away just after the file grew to take its room: the file
// cannot be cut back, so the operation reports the device's error, not a
// full device, and the journal stays; the next access finishes the
// operation.
TEST_F(Journalled, DevicePulledAfterTheFileGrewIsFinishedLater)
{
    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey}) {
        SCOPED_TRACE(Name(op));
        PrepareFor(m_engine, op, m_path, m_original);
        FullDevice device(m_path, StickFault::Pulled);
        CVmTranslationFile::SetObserverForTest(&device);
        const HRESULT hr = RunOp(m_engine, op, m_path);
        CVmTranslationFile::SetObserverForTest(nullptr);
        EXPECT_EQ(hr, FullDevice::kGone);
        EXPECT_TRUE(JournalExists());
        ASSERT_NO_FATAL_FAILURE(ExpectFinishedAtTheNextAccess(op));
    }
}

// The device goes away in the middle of the data pass: the operation
// reports the device's error and the journal stays; the next access, with
// the device back, finishes the operation.
TEST_F(Journalled, DevicePulledMidwayIsFinishedLater)
{
    const HRESULT gone = HRESULT_FROM_WIN32(ERROR_GEN_FAILURE);
    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::Decrypt}) {
        SCOPED_TRACE(Name(op));
        PrepareFor(m_engine, op, m_path, m_original);
        int fileWrites = 0;
        Refuser refuser(
            [&](const std::string& path, bool write) { return path == m_path && write && ++fileWrites > 2; }, gone);
        CVmTranslationFile::SetObserverForTest(&refuser);
        const HRESULT hr = RunOp(m_engine, op, m_path);
        CVmTranslationFile::SetObserverForTest(nullptr);
        EXPECT_EQ(hr, gone);
        EXPECT_TRUE(JournalExists());
        ASSERT_NO_FATAL_FAILURE(ExpectFinishedAtTheNextAccess(op));
    }
}

// Another password cannot open the journal: the file is never taken for a
// plain one, nothing changes, and the owner finishes it later.
TEST_F(Journalled, AnotherPasswordChangesNothingAndIsDenied)
{
    PrepareFor(m_engine, JournalOp::Encrypt, m_path, m_original);
    int fileWrites = 0;
    Refuser refuser([&](const std::string& path, bool write) { return path == m_path && write && ++fileWrites > 2; },
                    HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    CVmTranslationFile::SetObserverForTest(&refuser);
    EXPECT_TRUE(FAILED(RunOp(m_engine, JournalOp::Encrypt, m_path)));
    CVmTranslationFile::SetObserverForTest(nullptr);
    const Bytes halfDone = ReadFileBytes(m_path);
    const std::string journal = VmJournalPathFor(m_path);
    const Bytes journalBytes = ReadFileBytes(journal);
    ASSERT_NE(halfDone, m_original);

    CPvAutoVaultionEngine& stranger = StrangerEngine();
    for (int round = 0; round < 2; ++round) {
        VaultionType state = 0;
        VaultionType access = 0xFF;
        EXPECT_EQ(stranger.GetFileVaultionState(Wide(), state, access), S_OK);
        EXPECT_EQ(state, 0x08u);
        EXPECT_EQ(access, 0u);
        EXPECT_EQ(stranger.EncryptFile(Wide(), 0x08), E_ACCESSDENIED);
        EXPECT_EQ(stranger.DecryptFile(Wide()), E_ACCESSDENIED);
        std::wstring title = L"untouched";
        EXPECT_EQ(stranger.GetPasswordTitle(Wide(), CGoPtrVector<CPvVpmRepositoryKeySet>(true, 0), title, 0),
                  E_ACCESSDENIED);
        EXPECT_EQ(ReadFileBytes(m_path), halfDone);
        EXPECT_EQ(ReadFileBytes(journal), journalBytes);
    }

    ASSERT_EQ(m_engine.DecryptFile(Wide()), S_OK);
    EXPECT_FALSE(JournalExists());
    EXPECT_EQ(ReadFileBytes(m_path), m_original);
}

// A journal whose own writing never finished means the file was never
// touched: it is dropped and the file used as it is. So too a journal whose
// header is whole but whose record of the file as found is not: that record
// is written with the header, before the flush that comes before any change
// to the file.
TEST_F(Journalled, TornJournalIsDropped)
{
    const std::string journal = VmJournalPathFor(m_path);
    PrepareFor(m_engine, JournalOp::Encrypt, m_path, m_original);
    Refuser refuser([&](const std::string& path, bool write) { return path == m_path && write; },
                    HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    CVmTranslationFile::SetObserverForTest(&refuser);
    EXPECT_TRUE(FAILED(RunOp(m_engine, JournalOp::Encrypt, m_path)));
    CVmTranslationFile::SetObserverForTest(nullptr);
    Bytes recordTorn = ReadFileBytes(journal);
    ASSERT_GE(recordTorn.size(), 64u);
    const std::size_t record = 64 + vmplat::ReadLe<DWORD>(&recordTorn[40]) + vmplat::ReadLe<DWORD>(&recordTorn[44]);
    ASSERT_EQ(std::string(recordTorn.begin() + record, recordTorn.begin() + record + 8), "VMJFOUND");
    // Its sums and checksum never landed.
    std::fill_n(recordTorn.begin() + static_cast<std::ptrdiff_t>(record) + 8, 12, BYTE{0});

    for (const Bytes& torn : {Bytes{}, Bytes{'V', 'M', 'J'}, PatternBytes(4096, 5), recordTorn}) {
        WriteFileBytes(m_path, m_original);
        WriteFileBytes(journal, torn);
        VaultionType state = 0;
        VaultionType access = 0;
        ASSERT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), S_OK);
        EXPECT_EQ(state, 0x01u);
        EXPECT_FALSE(JournalExists());
        EXPECT_EQ(ReadFileBytes(m_path), m_original);
    }
    WriteFileBytes(journal, PatternBytes(100, 6));
    ASSERT_EQ(m_engine.EncryptFile(Wide(), 0x08), S_OK);
    EXPECT_FALSE(JournalExists());
    ASSERT_EQ(m_engine.DecryptFile(Wide()), S_OK);
    EXPECT_EQ(ReadFileBytes(m_path), m_original);
}

// A read-only file whose translation was killed half-way (its read-only bit
// cleared for the work) is read-only again once the journal is finished.
TEST_F(Journalled, ReadOnlyFileIsReadOnlyAgainAfterRecovery)
{
    PrepareFor(m_engine, JournalOp::Encrypt, m_path, m_original);
    ASSERT_EQ(::chmod(m_path.c_str(), 0444), 0);
    int fileWrites = 0;
    Refuser refuser([&](const std::string& path, bool write) { return path == m_path && write && ++fileWrites > 1; },
                    HRESULT_FROM_WIN32(ERROR_GEN_FAILURE));
    CVmTranslationFile::SetObserverForTest(&refuser);
    EXPECT_TRUE(FAILED(RunOp(m_engine, JournalOp::Encrypt, m_path)));
    CVmTranslationFile::SetObserverForTest(nullptr);
    // Stopped half-way, the file was left writable.
    ::chmod(m_path.c_str(), 0644);
    VaultionType state = 0;
    VaultionType access = 0;
    ASSERT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), S_OK);
    EXPECT_EQ(access, 0x08u);
    struct stat info {};
    ASSERT_EQ(::stat(m_path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0222, 0u);
}

// The file was finished but its journal could not be removed. The next
// access removes the journal without writing the file again: the file may
// have been used since.
TEST_F(Journalled, FinishedFileIsNotWrittenAgainForAJournalLeftBehind)
{
    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey, JournalOp::Decrypt}) {
        SCOPED_TRACE(Name(op));
        PrepareFor(m_engine, op, m_path, m_original);
        EXPECT_EQ(RunKeepingJournal(op), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        ASSERT_TRUE(JournalExists());
        const Bytes finished = ReadFileBytes(m_path);

        Refuser noWrites([&](const std::string& path, bool write) { return path == m_path && write; }, E_FAIL);
        CVmTranslationFile::SetObserverForTest(&noWrites);
        VaultionType state = 0;
        VaultionType access = 0;
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), S_OK);
        CVmTranslationFile::SetObserverForTest(nullptr);
        EXPECT_EQ(state, FinalState(op));
        EXPECT_FALSE(JournalExists());
        EXPECT_TRUE(ReadFileBytes(m_path) == finished);
        EXPECT_TRUE(ContentOf(m_engine, m_path).plain == m_original);
    }
}

// A decrypted file whose journal was left behind is edited by a program that
// knows nothing of journals. Same size: the cut was made, so the decryption
// was done and the edit stays. Any other size is one a decryption never
// leaves: the journal is not this file's, and file and journal are left
// alone.
TEST_F(Journalled, FileChangedSinceItsJournalIsNotOverwritten)
{
    const struct {
        const char* what;
        std::size_t size;
        bool journalStays;
    } cases[] = {
        {"same size", kTestFileSize, false},
        {"grown a little", kTestFileSize + 100, true},
        {"shrunk", kTestFileSize - 5000, true},
    };
    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PrepareFor(m_engine, JournalOp::Decrypt, m_path, m_original);
        EXPECT_EQ(RunKeepingJournal(JournalOp::Decrypt), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        const Bytes edited = PatternBytes(c.size, 77);
        WriteFileBytes(m_path, edited);

        VaultionType state = 0;
        VaultionType access = 0xFF;
        EXPECT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), S_OK);
        EXPECT_EQ(JournalExists(), c.journalStays);
        if (c.journalStays) {
            EXPECT_EQ(access, 0u);
            EXPECT_EQ(m_engine.EncryptFile(Wide(), 0x08), unsupported);
            EXPECT_EQ(m_engine.DecryptFile(Wide()), unsupported);
        } else {
            EXPECT_EQ(state, 0x01u);
        }
        EXPECT_TRUE(ReadFileBytes(m_path) == edited);
        CVmTranslationFile::Remove(VmJournalPathFor(m_path));
    }
}

// A journal of another version of this program is whole, not torn: nothing
// is removed or written, the operations refuse the file, and the state query
// reports the journal it cannot read rather than a plain file.
TEST_F(Journalled, JournalOfAnotherVersionIsLeftAlone)
{
    InterruptEncryption();
    const std::string journal = VmJournalPathFor(m_path);
    Bytes journalBytes = ReadFileBytes(journal);
    ASSERT_GE(journalBytes.size(), 64u);
    const auto le32 = [&](std::size_t at) {
        uLong value = 0;
        for (int i = 3; i >= 0; --i) value = (value << 8) | journalBytes[at + static_cast<std::size_t>(i)];
        return value;
    };
    journalBytes[10] = 9;  // a later version, with a checksum that matches it
    uLong crc = crc32(0, journalBytes.data(), 60);
    crc = crc32(crc, journalBytes.data() + 64, static_cast<uInt>(le32(40) + le32(44)));
    for (int i = 0; i < 4; ++i) journalBytes[60 + static_cast<std::size_t>(i)] = static_cast<BYTE>(crc >> (8 * i));
    WriteFileBytes(journal, journalBytes);
    const Bytes halfDone = ReadFileBytes(m_path);

    const HRESULT unsupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    VaultionType state = 0xFF;
    VaultionType access = 0xFF;
    EXPECT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), unsupported);
    EXPECT_EQ(state, 0xFFu);
    EXPECT_EQ(access, 0xFFu);
    EXPECT_EQ(m_engine.EncryptFile(Wide(), 0x08), unsupported);
    EXPECT_EQ(m_engine.DecryptFile(Wide()), unsupported);
    EXPECT_TRUE(ReadFileBytes(m_path) == halfDone);
    EXPECT_TRUE(ReadFileBytes(journal) == journalBytes);
}

// A file removed after an interrupted translation cannot be opened, whatever
// journal it left: the state query says so and writes no output.
TEST_F(Journalled, FileGoneSinceItsJournalCannotBeOpened)
{
    InterruptEncryption();
    ASSERT_EQ(::unlink(m_path.c_str()), 0);
    VaultionType state = 0xFF;
    VaultionType access = 0xFF;
    EXPECT_EQ(m_engine.GetFileVaultionState(Wide(), state, access), VM_E_STATE_OPEN);
    EXPECT_EQ(state, 0xFFu);
    EXPECT_EQ(access, 0xFFu);
}

}  // namespace
