// covers the engine's journal recovery (PvAutoVaultionEngineJournal).
// A power cut keeps only what was flushed. One operation runs with every
// change to the device recorded (writes, ends, flushes, new and removed
// files, folder flushes); then, for every point of the record, the device is
// rebuilt holding the changes a flush made durable before that point, and
// some choices of those that were not yet flushed (none, all, each alone,
// all but each, each torn in half, each write landed in every other one of
// its 512-byte pieces). Recovery on each such device must give the original
// content back, and the journal must never hold plain bytes.
// Where the file system cannot set room aside (the runs that stand for FAT
// and exFAT), the file grows first: the cuts include those between its
// growth and its first changed byte, and each change that grows a file may
// also land as its new size alone over whatever the device's clusters held,
// as those file systems, which keep the size apart from the data, may leave
// it, or as any size its write reached page by page.
#include "VmJournalTestSupport.h"

#include "platform/TextConv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <ostream>
#include <set>
#include <string_view>
#include <vector>

using namespace enctest;

namespace {

struct Change {
    enum Kind { Create, Write, SetEnd, Flush, Remove, FlushFolder } kind;
    std::string path;
    LONGLONG offset = 0;  // the size for SetEnd
    Bytes data;
};

class Recorder : public IVmTranslationFileObserver {
public:
    HRESULT OnCreate(const std::string& path) override { return Add({Change::Create, path, 0, {}}); }
    HRESULT OnWrite(const std::string& path, LONGLONG offset, const BYTE* data, DWORD count) override
    {
        return Add({Change::Write, path, offset, Bytes(data, data + count)});
    }
    HRESULT OnSetEnd(const std::string& path, LONGLONG size) override { return Add({Change::SetEnd, path, size, {}}); }
    HRESULT OnFlush(const std::string& path) override { return Add({Change::Flush, path, 0, {}}); }
    HRESULT OnRemove(const std::string& path) override { return Add({Change::Remove, path, 0, {}}); }
    HRESULT OnFlushFolder(const std::string& folder) override { return Add({Change::FlushFolder, folder, 0, {}}); }
    // A file system that cannot set room aside (exFAT) when false.
    HRESULT OnReserve(const std::string&, LONGLONG, LONGLONG) override
    {
        return reserves ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }

    bool reserves = true;
    std::vector<Change> changes;

private:
    HRESULT Add(Change change)
    {
        changes.push_back(std::move(change));
        return S_OK;
    }
};

// One file or the journal as the device holds it.
struct StoredFile {
    bool exists = false;
    Bytes bytes;
};

struct Device {
    StoredFile file;
    StoredFile journal;
};

// How much of a pending change reaches the device. `SizeOnly`: a change
// that grows the file leaves the new size and none of its bytes; what the
// device's clusters held stands past the old end. A write that grows the
// file raises its size page by page, and a cut inside it may leave any of
// those sizes: `PageSizeOnly` the first page boundary past the old end over
// stale bytes, `PagePartly` the last page boundary before the write's end
// with the first half of the bytes below it landed and stale bytes after.
// `OddPieces`: a write whose odd 512-byte pieces landed and whose even ones
// did not, as a device that shows larger sectors than it writes (a 4 KiB
// loop device over a file, a bridge over 512-byte media) may leave it.
enum class Part { None, Whole, Half, SizeOnly, PageSizeOnly, PagePartly, OddPieces };

constexpr std::size_t kPage = 4096;
constexpr std::size_t kPiece = 512;

// What stands in clusters a file takes anew: anything but zeros.
constexpr BYTE kStaleByte = 0xA5;

class PowerCut {
public:
    PowerCut(std::string filePath, const Bytes& before, std::vector<Change> changes)
        : m_filePath(std::move(filePath)), m_journalPath(VmJournalPathFor(m_filePath)), m_changes(std::move(changes))
    {
        m_initial.file = {true, before};
    }

    std::size_t Size() const { return m_changes.size(); }

    // Changes before `cut` that no later flush (before `cut`) made durable.
    std::vector<std::size_t> Pending(std::size_t cut) const
    {
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < cut; ++i) {
            const Change& c = m_changes[i];
            if (c.kind == Change::Flush || c.kind == Change::FlushFolder) continue;
            if (!Durable(i, cut)) pending.push_back(i);
        }
        return pending;
    }

    // The device after a cut at `cut`, pending changes applied as `parts`
    // says (absent ones not at all).
    Device Build(std::size_t cut, const std::vector<std::pair<std::size_t, Part>>& parts) const
    {
        Device device = m_initial;
        for (std::size_t i = 0; i < cut; ++i) {
            Part part = Durable(i, cut) ? Part::Whole : Part::None;
            for (const auto& [index, chosen] : parts)
                if (index == i) part = chosen;
            if (part != Part::None) Apply(device, m_changes[i], part);
        }
        return device;
    }

    // Whether change `i` is a write of more than one 512-byte piece.
    bool InPieces(std::size_t i) const
    {
        return m_changes[i].kind == Change::Write && m_changes[i].data.size() > kPiece;
    }

    // Whether pending change `i` would grow its file past the size the
    // device holds after a cut at `cut`.
    bool Grows(std::size_t cut, std::size_t i) const
    {
        const Change& c = m_changes[i];
        if (c.kind != Change::Write && c.kind != Change::SetEnd) return false;
        const Device device = Build(cut, {});
        const StoredFile& target = c.path == m_journalPath ? device.journal : device.file;
        const auto end = static_cast<std::size_t>(c.kind == Change::Write ? c.offset + c.data.size() : c.offset);
        return target.exists && end > target.bytes.size();
    }

private:
    bool Durable(std::size_t i, std::size_t cut) const
    {
        const Change& c = m_changes[i];
        for (std::size_t j = i + 1; j < cut; ++j) {
            const Change& later = m_changes[j];
            if ((c.kind == Change::Create || c.kind == Change::Remove) && later.kind == Change::FlushFolder)
                return true;
            if ((c.kind == Change::Write || c.kind == Change::SetEnd) && later.kind == Change::Flush &&
                later.path == c.path)
                return true;
        }
        return false;
    }

    void Apply(Device& device, const Change& c, Part part) const
    {
        StoredFile& target = c.path == m_journalPath ? device.journal : device.file;
        if (part == Part::SizeOnly || part == Part::PageSizeOnly || part == Part::PagePartly) {
            const auto end = static_cast<std::size_t>(c.kind == Change::Write ? c.offset + c.data.size() : c.offset);
            const std::size_t old = target.bytes.size();
            if (!target.exists || end <= old) return;
            std::size_t size = end;
            if (part == Part::PageSizeOnly) size = std::min(end, (old / kPage + 1) * kPage);
            if (part == Part::PagePartly) size = std::max(old, (end - 1) / kPage * kPage);
            target.bytes.resize(size, kStaleByte);
            if (part != Part::PagePartly || c.kind != Change::Write) return;
            // The first half of the write's bytes from the old end on.
            const auto from = static_cast<std::size_t>(c.offset);
            for (std::size_t at = std::max(from, old); at < old + (size - old) / 2; ++at)
                target.bytes[at] = c.data[at - from];
            return;
        }
        switch (c.kind) {
        case Change::Create: target = {true, {}}; break;
        case Change::Remove: target = {false, {}}; break;
        case Change::SetEnd:
            if (target.exists) target.bytes.resize(static_cast<std::size_t>(c.offset), 0);
            break;
        case Change::Write: {
            if (!target.exists) break;
            const std::size_t count = part == Part::Half ? c.data.size() / 2 : c.data.size();
            const auto offset = static_cast<std::size_t>(c.offset);
            if (target.bytes.size() < offset + count) target.bytes.resize(offset + count, 0);
            for (std::size_t at = 0; at < count; at += kPiece) {
                if (part == Part::OddPieces && at / kPiece % 2 == 0) continue;
                const std::size_t end = std::min(count, at + kPiece);
                std::copy(c.data.begin() + static_cast<std::ptrdiff_t>(at),
                          c.data.begin() + static_cast<std::ptrdiff_t>(end),
                          target.bytes.begin() + static_cast<std::ptrdiff_t>(offset + at));
            }
            break;
        }
        default: break;
        }
    }

    std::string m_filePath;
    std::string m_journalPath;
    std::vector<Change> m_changes;
    Device m_initial;
};

// The choices of pending changes tried at one cut; `grows` says which
// pending change would grow its file, `inPieces` which may land in pieces.
std::vector<std::vector<std::pair<std::size_t, Part>>> Choices(const std::vector<std::size_t>& pending,
                                                               const std::function<bool(std::size_t)>& grows,
                                                               const std::function<bool(std::size_t)>& inPieces)
{
    std::vector<std::vector<std::pair<std::size_t, Part>>> choices;
    choices.push_back({});
    std::vector<std::pair<std::size_t, Part>> all;
    for (const std::size_t p : pending) all.push_back({p, Part::Whole});
    if (!all.empty()) choices.push_back(all);
    if (pending.size() > 1) {
        for (const std::size_t p : pending) {
            choices.push_back({{p, Part::Whole}});
            auto allBut = all;
            std::erase_if(allBut, [p](const auto& entry) { return entry.first == p; });
            choices.push_back(allBut);
        }
    }
    for (const std::size_t p : pending) choices.push_back({{p, Part::Half}});
    for (const std::size_t p : pending) {
        if (inPieces(p)) choices.push_back({{p, Part::OddPieces}});
    }
    // A growth that left only its size, alone or with every other pending
    // change landed, or a size its write reached on the way.
    for (const std::size_t p : pending) {
        if (!grows(p)) continue;
        choices.push_back({{p, Part::PageSizeOnly}});
        choices.push_back({{p, Part::PagePartly}});
        choices.push_back({{p, Part::SizeOnly}});
        auto others = all;
        for (auto& entry : others) {
            if (entry.first == p) entry.second = Part::SizeOnly;
        }
        if (others.size() > 1) choices.push_back(others);
    }
    return choices;
}

void Store(const std::string& path, const StoredFile& stored)
{
    CVmTranslationFile::Remove(path);
    if (stored.exists) WriteFileBytes(path, stored.bytes);
}

// Lays the device as a power cut left it, the file and its journal, and lets
// the next access finish it: the journal gone, the content the original,
// and the file in the operation's end state or, where its journal never
// became durable, as it was.
void ExpectRecovered(CPvAutoVaultionEngine& engine, const Device& device, const std::string& path,
                     const Bytes& original, JournalOp op, VaultionType initialState)
{
    const std::string journalPath = VmJournalPathFor(path);
    Store(path, device.file);
    Store(journalPath, device.journal);
    VaultionType state = 0;
    VaultionType access = 0;
    ASSERT_EQ(engine.GetFileVaultionState(vmplat::Utf8ToWide(path), state, access), S_OK);
    EXPECT_FALSE(CVmTranslationFile::Exists(journalPath));
    const FileContent content = ContentOf(engine, path);
    EXPECT_TRUE(content.plain == original);
    EXPECT_EQ(content.state, state);
    EXPECT_TRUE(state == FinalState(op) || state == initialState) << state;
}

// How a run on a file system that cannot set room aside grew the file: not
// at all (a new trailer no larger than the old), or with zeros past its end,
// durable before any byte below its old size changed, or otherwise.
enum class Growth { None, FlushedFirst, Unflushed };

Growth GrowthOf(const std::vector<Change>& changes, const std::string& path, std::size_t oldSize)
{
    bool grown = false;
    bool flushed = false;
    for (const Change& c : changes) {
        if (c.path != path) continue;
        if (c.kind == Change::Flush) flushed = grown;
        if (c.kind != Change::Write) continue;
        if (static_cast<std::size_t>(c.offset) < oldSize) break;
        grown = true;
    }
    if (!grown) return Growth::None;
    return flushed ? Growth::FlushedFirst : Growth::Unflushed;
}

// One operation in one configuration, on a file system that sets room aside
// or on one that cannot (a run that stands for FAT and exFAT: the file grows
// to take its room before its data changes). Each is a test of its own, so
// that each stays well inside the time a test is given on a busy machine.
struct PowerCutRun {
    JournalConfig config;
    JournalOp op;
    bool reserves;
};

std::vector<PowerCutRun> PowerCutRuns()
{
    std::vector<PowerCutRun> runs;
    for (const JournalConfig config : {JournalConfig{kAes, 512}, JournalConfig{kTripleDes, 4096}}) {
        for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey, JournalOp::Decrypt})
            runs.push_back({config, op, true});
        for (const JournalOp op : {JournalOp::Encrypt, JournalOp::ReKey}) runs.push_back({config, op, false});
    }
    return runs;
}

std::string RunName(const PowerCutRun& run)
{
    const char* op = run.op == JournalOp::Encrypt ? "Encrypt" : run.op == JournalOp::ReKey ? "ReKey" : "Decrypt";
    return ConfigName(run.config) + "_" + op + (run.reserves ? "" : "_NoReservation");
}

// Test names show the run rather than its raw bytes.
void PrintTo(const PowerCutRun& run, std::ostream* os) { *os << RunName(run); }

class JournalPowerCut : public testing::TestWithParam<PowerCutRun> {};

TEST_P(JournalPowerCut, EveryFlushedStateIsRecovered)
{
    const PowerCutRun& run = GetParam();
    const JournalOp op = run.op;
    JournalTestScope scope(run.config.sectorSize);
    CPvAutoVaultionEngine& engine = OwnerEngine(run.config.algorithm);
    vmtest::TestScratchFolder folder("power-cut");
    const std::string path = folder / "powercut.bin";
    const std::string journalPath = VmJournalPathFor(path);
    const Bytes original = PatternBytes(kTestFileSize, 31);
    std::set<std::string_view> plainUnits;
    for (std::size_t offset = 0; offset + 512 <= original.size(); offset += 512)
        plainUnits.insert(std::string_view(reinterpret_cast<const char*>(original.data()) + offset, 512));

    const VaultionType initialState = PrepareFor(engine, op, path, original);
    const Bytes before = ReadFileBytes(path);
    Recorder recorder;
    recorder.reserves = run.reserves;
    CVmTranslationFile::SetObserverForTest(&recorder);
    const HRESULT hr = RunOp(engine, op, path);
    CVmTranslationFile::SetObserverForTest(nullptr);
    ASSERT_EQ(hr, S_OK);

    // Nothing the journal receives is plain data.
    for (const Change& c : recorder.changes) {
        if (c.kind != Change::Write || c.path != journalPath) continue;
        for (std::size_t offset = 0; offset + 512 <= c.data.size(); offset += 512)
            EXPECT_EQ(plainUnits.count(std::string_view(reinterpret_cast<const char*>(c.data.data()) + offset, 512)),
                      0u);
    }

    const PowerCut cuts(path, before, recorder.changes);
    if (!run.reserves) {
        const Growth growth = GrowthOf(recorder.changes, path, before.size());
        EXPECT_TRUE(growth == Growth::FlushedFirst || (op == JournalOp::ReKey && growth == Growth::None));
        // Without growth the run is the one that reserves.
        if (growth == Growth::None) return;
    }
    int devices = 0;
    int stale = 0;
    for (std::size_t cut = 0; cut <= cuts.Size(); ++cut) {
        const auto grows = [&](std::size_t i) { return !run.reserves && cuts.Grows(cut, i); };
        const auto inPieces = [&](std::size_t i) { return cuts.InPieces(i); };
        for (const auto& choice : Choices(cuts.Pending(cut), grows, inPieces)) {
            SCOPED_TRACE("cut before change " + std::to_string(cut) + " of " + std::to_string(cuts.Size()) + ", " +
                         std::to_string(choice.size()) + " pending applied");
            ++devices;
            if (std::any_of(choice.begin(), choice.end(), [](const auto& entry) {
                    return entry.second == Part::SizeOnly || entry.second == Part::PageSizeOnly ||
                           entry.second == Part::PagePartly;
                }))
                ++stale;
            ExpectRecovered(engine, cuts.Build(cut, choice), path, original, op, initialState);
            if (HasFailure()) return;
        }
    }
    EXPECT_GT(devices, static_cast<int>(cuts.Size()));
    // How many devices were checked, for the record of a run.
    RecordProperty("states", std::to_string(devices) + ", " + std::to_string(stale) + " with stale bytes");
}

// A file of more than two turns of the journal's slots, in small chunks:
// cut just before and just after every flush of the data pass (each group's
// journal flush, each flush of the file before a turn of the slots is
// written again, the flush before the trailer), with the same choices of
// what was not yet flushed. Every one recovers the file byte for byte.
TEST(JournalSlotCycle, PowerCutAtEveryFlushRecovers)
{
    constexpr DWORD kChunk = 4096;
    constexpr DWORD kChunks = 2 * CVmTranslationJournal::kSlotCount + CVmTranslationJournal::kGroupChunks + 1;
    JournalTestScope scope(512);
    CVmTranslationJournal::SetChunkSizeForTest(kChunk);
    CPvAutoVaultionEngine& engine = OwnerEngine(kAes);
    vmtest::TestScratchFolder folder("power-cut");
    const std::string path = folder / "cycle.bin";
    const std::string journalPath = VmJournalPathFor(path);
    const Bytes original = PatternBytes(std::size_t{kChunks - 1} * kChunk + 700, 33);

    for (const JournalOp op : {JournalOp::Encrypt, JournalOp::Decrypt}) {
        SCOPED_TRACE(Name(op));
        const VaultionType initialState = PrepareFor(engine, op, path, original);
        const Bytes before = ReadFileBytes(path);
        Recorder recorder;
        CVmTranslationFile::SetObserverForTest(&recorder);
        const HRESULT hr = RunOp(engine, op, path);
        CVmTranslationFile::SetObserverForTest(nullptr);
        ASSERT_EQ(hr, S_OK);

        // The slots were each written more than once.
        std::map<LONGLONG, int> slotWrites;
        std::set<std::size_t> flushes;
        for (std::size_t i = 0; i < recorder.changes.size(); ++i) {
            const Change& c = recorder.changes[i];
            if (c.kind == Change::Write && c.path == journalPath && c.data.size() >= kChunk) ++slotWrites[c.offset];
            if (c.kind == Change::Flush) flushes.insert(i);
        }
        EXPECT_EQ(slotWrites.size(), std::size_t{CVmTranslationJournal::kSlotCount});
        for (const auto& [offset, writes] : slotWrites) EXPECT_GE(writes, 2) << offset;

        const PowerCut cuts(path, before, recorder.changes);
        for (const std::size_t flush : flushes) {
            for (const std::size_t cut : {flush, flush + 1}) {
                const auto inPieces = [&](std::size_t i) { return cuts.InPieces(i); };
                for (const auto& choice : Choices(
                         cuts.Pending(cut), [](std::size_t) { return false; }, inPieces)) {
                    SCOPED_TRACE("cut before change " + std::to_string(cut) + " of " + std::to_string(cuts.Size()) +
                                 ", " + std::to_string(choice.size()) + " pending applied");
                    ExpectRecovered(engine, cuts.Build(cut, choice), path, original, op, initialState);
                    if (HasFailure()) return;
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Configs, JournalPowerCut, testing::ValuesIn(PowerCutRuns()),
                         [](const testing::TestParamInfo<PowerCutRun>& param) { return RunName(param.param); });

}  // namespace
