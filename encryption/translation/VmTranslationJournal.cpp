/*
 * Builds, reads and removes the journal file that sits beside a file under in-place translation.
 * Create writes the header, both trailers and the found record, sets aside room for the slots,
 * then flushes the file and its folder. KeepChunk writes a slot's header and data in one write.
 * Load checks a journal's magic, its CRC, its version and IsSound before any slot is read.
 * FindResume and ReadChunk use the record, m_version and m_slotsOffset that Create or Load set, so
 * one of those two must run first.
 */
#include "encryption/translation/VmTranslationJournal.h"

#include "encryption/base/VmCrc32.h"
#include "encryption/base/VmHResult.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmFileTrailerHeader.h"
#include "platform/FileNumbers.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <openssl/evp.h>

namespace {

constexpr BYTE kJournalMagic[8] = {'V', 'M', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr BYTE kSlotMagicV1[8] = {'V', 'M', 'J', 'S', 'L', 'O', 'T', '1'};
constexpr BYTE kSlotMagic[8] = {'V', 'M', 'J', 'S', 'L', 'O', 'T', '2'};
constexpr BYTE kFoundMagic[8] = {'V', 'M', 'J', 'F', 'O', 'U', 'N', 'D'};
// Version 1: two slots, one chunk per group, slot headers without the group.
constexpr WORD kVersionOne = 1;
// Version 2: without the record of the file as found.
constexpr WORD kVersionTwo = 2;
constexpr WORD kVersion = 3;
constexpr DWORD kHeaderSize = 64;
constexpr DWORD kGrowthOffset = 56;
constexpr DWORD kCrcOffset = 60;
// The record of the file as found: magic, two sums, its CRC-32.
constexpr DWORD kFoundSize = 20;
constexpr DWORD kSlotHeaderSizeV1 = 24;
constexpr DWORD kSlotHeaderSize = 36;
constexpr DWORD kMaxSlotCount = 64;
// Slot data starts on this boundary, away from its header.
constexpr DWORD kAlignment = CVmTranslationJournal::kSlotHeaderRoom;
constexpr DWORD kMaxChunkSize = 64u << 20;
constexpr const char* kSuffix = ".vmjournal";
constexpr std::size_t kMaxNameLength = 255;

std::atomic<DWORD> g_chunkSize{0};
std::atomic<CVmTranslationJournal::StepHook> g_stepHook{nullptr};

// Only a power of two clears its lowest set bit in size & (size - 1): 4096 & 4095 is 0, while 3072
// & 3071 is 2048. The range allowed is 512 to 65536.
bool IsPowerOfTwoSector(DWORD size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

bool TrailerFits(const std::vector<BYTE>& trailer, DWORD sectorSize)
{
    // The trailer must be at least one sector and a whole number of sectors: with 512-byte
    // sectors, 1024 bytes pass and 700 fail.
    return trailer.size() >= sectorSize && trailer.size() % sectorSize == 0;
}

// Whether the record describes an operation this program could have written.
bool IsSound(const CVmTranslationJournal::Record& r)
{
    // The operation byte comes straight from the file, so any value outside the three operations
    // is refused here.
    if (r.operation != VmJournalOperation::Encrypt && r.operation != VmJournalOperation::ReKey &&
        r.operation != VmJournalOperation::Decrypt)
        return false;
    if (!IsPowerOfTwoSector(r.sectorSize)) return false;
    if (r.chunkSize < r.sectorSize || r.chunkSize % r.sectorSize != 0 || r.chunkSize > kMaxChunkSize) return false;
    // A slot is written again only after a whole group: more slots than a
    // group holds.
    if (r.groupChunks == 0 || r.slotCount <= r.groupChunks || r.slotCount > kMaxSlotCount) return false;
    // The growth byte is read raw; Unrecorded (0) passes, and anything above ZerosFirst does not.
    if (r.growth > VmJournalGrowth::ZerosFirst) return false;
    // The trailer begins at dataSize, so it must lie on a sector boundary at or past the plain
    // data.
    if (r.plainSize < 0 || r.dataSize < r.plainSize || r.dataSize % r.sectorSize != 0) return false;
    // Chunk indexes are 32 bits wide; this also keeps the chunk count's
    // rounding from overflowing.
    if (r.GetRange() > LONGLONG{0xFFFFFFFF} * r.chunkSize) return false;
    // Decrypt keeps no new trailer and Encrypt no old one, while ReKey keeps both. A trailer that
    // is needed must be non-empty and sector-sized; one that is not needed must be empty, and an
    // empty trailer never fits.
    const bool needsNew = r.operation != VmJournalOperation::Decrypt;
    const bool needsOld = r.operation != VmJournalOperation::Encrypt;
    if (needsNew != TrailerFits(r.newTrailer, r.sectorSize) || needsNew == r.newTrailer.empty()) return false;
    if (needsOld != TrailerFits(r.oldTrailer, r.sectorSize) || needsOld == r.oldTrailer.empty()) return false;
    // An encryption's data area is the plain size rounded up to a sector: plainSize 1000 with
    // 512-byte sectors needs dataSize 1024.
    if (r.operation == VmJournalOperation::Encrypt && r.dataSize != VmRoundUp(r.plainSize, r.sectorSize)) return false;
    return true;
}

// Bytes 57 to 59 stay zero, and the version written is always kVersion. The CRC spans the first 60
// bytes and then both trailers, so a change to a trailer alone also fails Load's check.
std::vector<BYTE> HeaderBytes(const CVmTranslationJournal::Record& r)
{
    std::vector<BYTE> header(kHeaderSize, 0);
    std::memcpy(header.data(), kJournalMagic, sizeof(kJournalMagic));
    header[8] = static_cast<BYTE>(r.operation);
    header[9] = r.algorithm;
    vmplat::WriteLe<WORD>(&header[10], kVersion);
    vmplat::WriteLe<DWORD>(&header[12], r.sectorSize);
    vmplat::WriteLe<DWORD>(&header[16], r.chunkSize);
    vmplat::WriteLe<DWORD>(&header[20], r.restoreAttributes);
    vmplat::WriteLe<LONGLONG>(&header[24], r.plainSize);
    vmplat::WriteLe<LONGLONG>(&header[32], r.dataSize);
    vmplat::WriteLe<DWORD>(&header[40], static_cast<DWORD>(r.newTrailer.size()));
    vmplat::WriteLe<DWORD>(&header[44], static_cast<DWORD>(r.oldTrailer.size()));
    vmplat::WriteLe<DWORD>(&header[48], r.slotCount);
    vmplat::WriteLe<DWORD>(&header[52], r.groupChunks);
    header[kGrowthOffset] = static_cast<BYTE>(r.growth);
    DWORD crc = VmCrc32(0, header.data(), kCrcOffset);
    crc = VmCrc32(crc, r.newTrailer.data(), r.newTrailer.size());
    crc = VmCrc32(crc, r.oldTrailer.data(), r.oldTrailer.size());
    vmplat::WriteLe<DWORD>(&header[kCrcOffset], crc);
    return header;
}

// The record is 20 bytes: the magic, the first and last sums, and a CRC-32 of the 16 bytes before
// it.
void WriteFoundRecord(BYTE* record, const CVmTranslationJournal::Record::FoundChunks& found)
{
    std::memcpy(record, kFoundMagic, sizeof(kFoundMagic));
    vmplat::WriteLe<DWORD>(record + 8, found.first);
    vmplat::WriteLe<DWORD>(record + 12, found.last);
    vmplat::WriteLe<DWORD>(record + 16, VmCrc32(0, record, 16));
}

// The record when it is whole, else nothing: its write never finished.
std::optional<CVmTranslationJournal::Record::FoundChunks> ReadFoundRecord(const BYTE* record)
{
    // A record whose write never landed fails either the magic or the CRC and yields nullopt,
    // which Load reads as a torn journal.
    if (std::memcmp(record, kFoundMagic, sizeof(kFoundMagic)) != 0 ||
        VmCrc32(0, record, 16) != vmplat::ReadLe<DWORD>(record + 16))
        return std::nullopt;
    return CVmTranslationJournal::Record::FoundChunks{vmplat::ReadLe<DWORD>(record + 8),
                                                      vmplat::ReadLe<DWORD>(record + 12)};
}

// Where the slots begin: the next 4 KiB boundary after what comes before.
LONGLONG SlotsOffsetFor(WORD version, std::size_t newSize, std::size_t oldSize)
{
    // Example: 64 header bytes, a 512-byte new trailer, no old trailer and the 20-byte found
    // record make 596 bytes, rounded up to 4096. Versions 1 and 2 add no found record.
    const LONGLONG before =
        kHeaderSize + static_cast<LONGLONG>(newSize + oldSize) + (version >= kVersion ? kFoundSize : 0);
    return VmRoundUp(before, kAlignment);
}

// The slot header is 36 bytes, with its CRC over the first 32; KeepChunk zeroes the rest of the 4
// KiB block.
void WriteSlotHeader(BYTE* header, DWORD index, DWORD count, DWORD checksum, const CVmTranslationJournal::Group& group)
{
    std::memcpy(header, kSlotMagic, sizeof(kSlotMagic));
    vmplat::WriteLe<DWORD>(header + 8, index);
    vmplat::WriteLe<DWORD>(header + 12, count);
    vmplat::WriteLe<DWORD>(header + 16, checksum);
    vmplat::WriteLe<DWORD>(header + 20, group.first);
    vmplat::WriteLe<DWORD>(header + 24, group.count);
    vmplat::WriteLe<DWORD>(header + 28, group.durableBelow);
    vmplat::WriteLe<DWORD>(header + 32, VmCrc32(0, header, 32));
}

std::string HexDigest(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // SHA-1 through OpenSSL's one-shot EVP_Digest gives 20 bytes, written below as 40 lowercase
    // hex digits, high nibble first.
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_sha1(), nullptr);
    static const char kDigits[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        hex += kDigits[digest[i] >> 4];
        hex += kDigits[digest[i] & 15];
    }
    return hex;
}

}  // namespace

std::string VmJournalPathFor(const std::string& filePath)
{
    const std::size_t slash = filePath.find_last_of('/');
    // The folder keeps its trailing slash; a bare name gets an empty folder, so the journal path
    // stays relative just like the file's.
    const std::string folder = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    std::string journal = "." + name + kSuffix;
    // Example: a 250-character name gives 1 + 250 + 10 = 261 characters, over 255, so the name
    // becomes ".vm-" plus 40 hex digits plus the suffix, 54 characters in all.
    if (journal.size() > kMaxNameLength) journal = ".vm-" + HexDigest(name) + kSuffix;
    return folder + journal;
}

bool VmHasJournal(const std::string& filePath) { return CVmTranslationFile::Exists(VmJournalPathFor(filePath)); }

std::string VmRealPathOf(const std::string& path)
{
    std::error_code error;
    // The error_code overload of canonical does not throw; a missing path sets the error and the
    // path is returned as given.
    const std::filesystem::path real = std::filesystem::canonical(path, error);
    return error ? path : real.string();
}

bool IsVmJournalName(const std::string& name)
{
    const std::size_t suffix = std::strlen(kSuffix);
    // A match needs at least 12 characters: the leading dot, one character or more, then
    // ".vmjournal". Digest names starting ".vm-" match as well.
    return name.size() > suffix + 1 && name[0] == '.' && name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

LONGLONG CVmTranslationJournal::Record::GetRange() const
{
    // Re-keying has no data pass, so its range is 0 and so are its chunk count and slot size.
    switch (operation) {
    case VmJournalOperation::Encrypt: return plainSize;
    case VmJournalOperation::Decrypt: return dataSize;
    default: return 0;
    }
}

DWORD CVmTranslationJournal::Record::GetChunkCount() const
{
    if (chunkSize == 0) return 0;
    // Ceiling division: a 10 MiB range in 4 MiB chunks gives 3 chunks. IsSound bounds the range so
    // that this sum cannot overflow for loaded records.
    return static_cast<DWORD>((GetRange() + chunkSize - 1) / chunkSize);
}

DWORD CVmTranslationJournal::Record::GetSlotSize() const
{
    if (sectorSize == 0) return 0;
    // Example: range 1000, sector 512 and chunk 4 MiB give a slot size of 1024, so a small file's
    // journal does not take a whole chunk per slot.
    return static_cast<DWORD>(std::min<LONGLONG>(chunkSize, VmRoundUp(GetRange(), sectorSize)));
}

DWORD CVmTranslationJournal::Record::GetChunkBytes(DWORD index) const
{
    const LONGLONG offset = static_cast<LONGLONG>(index) * chunkSize;
    if (sectorSize == 0 || offset >= GetRange()) return 0;
    // Only the last chunk is short: a range of 10 MiB + 100 in 4 MiB chunks leaves chunk 2 with 2
    // MiB + 100, rounded to 2 MiB + 512. An index at or past the range gives 0.
    return static_cast<DWORD>(VmRoundUp(std::min<LONGLONG>(chunkSize, GetRange() - offset), sectorSize));
}

DWORD CVmTranslationJournal::GetChunkSize()
{
    const DWORD bytes = g_chunkSize.load(std::memory_order_relaxed);
    // Zero means no test has set a size, so new journals use kChunkSize.
    return bytes == 0 ? kChunkSize : bytes;
}

void CVmTranslationJournal::SetChunkSizeForTest(DWORD bytes) { g_chunkSize.store(bytes, std::memory_order_relaxed); }

void CVmTranslationJournal::SetStepHookForTest(StepHook hook) { g_stepHook.store(hook, std::memory_order_release); }

void CVmTranslationJournal::ReachStep(VmJournalStep step, DWORD index)
{
    // The acquire load pairs with the release store in SetStepHookForTest; with no hook set, each
    // step does nothing.
    if (StepHook hook = g_stepHook.load(std::memory_order_acquire)) hook(step, index);
}

LONGLONG CVmTranslationJournal::SlotOffset(DWORD slot) const
{
    // Each slot takes a 4096-byte header block plus the slot size: with 4 MiB slots, slot 2 starts
    // at m_slotsOffset + 2 * (4096 + 4 MiB).
    return m_slotsOffset + static_cast<LONGLONG>(slot) * (kAlignment + m_record.GetSlotSize());
}

HRESULT CVmTranslationJournal::Create(const std::string& filePath, const Record& record)
{
    m_record = record;
    // A version 3 journal always carries a found record, so one holding zeros is written when the
    // caller gave none.
    if (!m_record.found) m_record.found.emplace();
    const std::string path = VmJournalPathFor(filePath);
    m_slotsOffset = SlotsOffsetFor(kVersion, record.newTrailer.size(), record.oldTrailer.size());
    m_version = kVersion;
    // The file ends after the last slot used, which is the smaller of chunk count and slot count:
    // 3 chunks with 8 slots reserve 3. Re-keying reserves none, so the file ends at m_slotsOffset.
    const LONGLONG size = SlotOffset(std::min(record.GetChunkCount(), record.slotCount));

    HRESULT hr = m_file.Create(path);
    if (FAILED(hr)) return hr;
    const std::vector<BYTE> header = HeaderBytes(record);
    // Room for the slots is taken now, so that a full device stops the
    // operation here and not half-way through the file. Where the file
    // system cannot set it aside, the end set below takes it on those
    // without holes (FAT, exFAT); elsewhere (ext2, ext3) a new end alone
    // leaves a hole, and zeros take it.
    hr = m_file.Reserve(0, size);
    const bool zeroFill = hr == S_FALSE && !vmplat::RenumbersFiles(path);
    if (SUCCEEDED(hr)) hr = m_file.WriteAt(0, header.data(), kHeaderSize);
    if (SUCCEEDED(hr) && !record.newTrailer.empty())
        hr = m_file.WriteAt(kHeaderSize, record.newTrailer.data(), static_cast<DWORD>(record.newTrailer.size()));
    if (SUCCEEDED(hr) && !record.oldTrailer.empty())
        hr = m_file.WriteAt(kHeaderSize + static_cast<LONGLONG>(record.newTrailer.size()), record.oldTrailer.data(),
                            static_cast<DWORD>(record.oldTrailer.size()));
    if (SUCCEEDED(hr)) {
        BYTE found[kFoundSize] = {};
        WriteFoundRecord(found, *m_record.found);
        // The found record follows both trailers at 64 + new + old, matching where SlotsOffsetFor
        // counts it and where Load looks for it.
        hr = m_file.WriteAt(kHeaderSize + static_cast<LONGLONG>(record.newTrailer.size() + record.oldTrailer.size()),
                            found, kFoundSize);
    }
    if (SUCCEEDED(hr)) hr = zeroFill ? m_file.GrowWithZeros(size) : m_file.SetEnd(size);
    if (SUCCEEDED(hr)) hr = m_file.Flush();
    // Flushing the folder makes the journal's name durable, so recovery after a power cut finds
    // the journal and not just its data.
    if (SUCCEEDED(hr)) hr = CVmTranslationFile::FlushFolderOf(path);
    // Whatever step failed, the partial journal is closed and removed; the removal's own result is
    // dropped, and the first failure is returned.
    if (FAILED(hr)) {
        m_file.Close();
        CVmTranslationFile::Remove(path);
        return hr;
    }
    ReachStep(VmJournalStep::JournalWritten);
    return S_OK;
}

HRESULT CVmTranslationJournal::Load(const std::string& filePath, LoadResult& result, bool forWriting)
{
    // Torn is set before the checks below, so each early S_OK return past this point reports a
    // torn journal.
    result = LoadResult::Absent;
    const std::string path = VmJournalPathFor(filePath);
    if (!CVmTranslationFile::Exists(path)) return S_OK;
    HRESULT hr =
        m_file.Open(path, forWriting ? CVmTranslationFile::Access::ReadWrite : CVmTranslationFile::Access::Read);
    if (FAILED(hr)) return hr;
    LONGLONG size = 0;
    hr = m_file.GetSize(size);
    if (FAILED(hr)) return hr;

    result = LoadResult::Torn;
    BYTE header[kHeaderSize] = {};
    if (size < kHeaderSize) return S_OK;
    hr = m_file.ReadExactlyAt(0, header, kHeaderSize);
    if (FAILED(hr)) return hr;
    if (std::memcmp(header, kJournalMagic, sizeof(kJournalMagic)) != 0) return S_OK;
    const DWORD newSize = vmplat::ReadLe<DWORD>(header + 40);
    const DWORD oldSize = vmplat::ReadLe<DWORD>(header + 44);
    // The trailer sizes are not yet covered by the CRC, so they are bounded by the file's size
    // before any buffer is sized from them.
    if (static_cast<LONGLONG>(kHeaderSize) + newSize + oldSize > size) return S_OK;

    Record record;
    record.operation = static_cast<VmJournalOperation>(header[8]);
    record.algorithm = header[9];
    record.sectorSize = vmplat::ReadLe<DWORD>(header + 12);
    record.chunkSize = vmplat::ReadLe<DWORD>(header + 16);
    record.restoreAttributes = vmplat::ReadLe<DWORD>(header + 20);
    record.plainSize = vmplat::ReadLe<LONGLONG>(header + 24);
    record.dataSize = vmplat::ReadLe<LONGLONG>(header + 32);
    record.newTrailer.resize(newSize);
    record.oldTrailer.resize(oldSize);
    if (newSize > 0) hr = m_file.ReadExactlyAt(kHeaderSize, record.newTrailer.data(), newSize);
    if (SUCCEEDED(hr) && oldSize > 0)
        hr = m_file.ReadExactlyAt(kHeaderSize + newSize, record.oldTrailer.data(), oldSize);
    if (FAILED(hr)) return hr;
    // The checksum of the stored bytes, not of a header written again from
    // the record: a journal of another version must read as whole (and be
    // refused below), never as torn and removed.
    DWORD crc = VmCrc32(0, header, kCrcOffset);
    crc = VmCrc32(crc, record.newTrailer.data(), newSize);
    crc = VmCrc32(crc, record.oldTrailer.data(), oldSize);
    // A CRC mismatch means the header or the trailers never became whole: torn.
    if (crc != vmplat::ReadLe<DWORD>(header + kCrcOffset)) return S_OK;

    const WORD version = vmplat::ReadLe<WORD>(header + 10);
    if (version == kVersion) {
        // Written with the header, before the flush that came before any
        // change to the file: without it the journal never became whole.
        BYTE found[kFoundSize] = {};
        DWORD read = 0;
        // A short read at the file's end leaves found empty, which means torn, just as a bad magic
        // or CRC does.
        hr = m_file.ReadAt(kHeaderSize + static_cast<LONGLONG>(newSize) + oldSize, found, kFoundSize, read);
        if (FAILED(hr)) return hr;
        if (read == kFoundSize) record.found = ReadFoundRecord(found);
        if (!record.found) return S_OK;
    }
    result = LoadResult::Loaded;
    // Version 1 headers have no slot or group fields, so its fixed layout of two slots and one
    // chunk per group is filled in.
    if (version == kVersionOne) {
        record.slotCount = 2;
        record.groupChunks = 1;
    } else {
        record.slotCount = vmplat::ReadLe<DWORD>(header + 48);
        record.groupChunks = vmplat::ReadLe<DWORD>(header + 52);
    }
    // Zero in the journals written before the growth was recorded.
    record.growth = static_cast<VmJournalGrowth>(header[kGrowthOffset]);
    // The result is already Loaded, so a journal of an unknown version or an unsound record is
    // reported as not supported and never as torn; m_record stays as it was.
    if ((version != kVersionOne && version != kVersionTwo && version != kVersion) || !IsSound(record))
        return kVmNotSupported;
    m_version = version;
    m_record = std::move(record);
    // The slots' place depends on the version: only version 3 counts the found record before them.
    m_slotsOffset = SlotsOffsetFor(version, newSize, oldSize);
    return S_OK;
}

struct CVmTranslationJournal::SlotHeader {
    DWORD index = 0;
    DWORD length = 0;
    DWORD checksum = 0;
    Group group;
};

HRESULT CVmTranslationJournal::ReadSlotHeader(DWORD slot, SlotHeader& header, bool& whole) const
{
    whole = false;
    const bool first = m_version == kVersionOne;
    // Version 1 slot headers are 24 bytes and version 2 and later are 36; either way the CRC sits
    // in the last 4 bytes.
    const DWORD size = first ? kSlotHeaderSizeV1 : kSlotHeaderSize;
    BYTE bytes[kSlotHeaderSize] = {};
    DWORD read = 0;
    const HRESULT hr = m_file.ReadAt(SlotOffset(slot), bytes, size, read);
    if (FAILED(hr)) return hr;
    // A short read, a wrong magic or a bad CRC leaves whole false and still returns S_OK: a torn
    // slot is not an error.
    if (read != size || std::memcmp(bytes, first ? kSlotMagicV1 : kSlotMagic, 8) != 0 ||
        VmCrc32(0, bytes, size - 4) != vmplat::ReadLe<DWORD>(bytes + size - 4))
        return S_OK;
    header.index = vmplat::ReadLe<DWORD>(bytes + 8);
    header.length = vmplat::ReadLe<DWORD>(bytes + 12);
    header.checksum = vmplat::ReadLe<DWORD>(bytes + 16);
    if (first) {
        // One chunk per group, each flushed into the file before the next.
        header.group = {header.index, 1, header.index};
    } else {
        header.group.first = vmplat::ReadLe<DWORD>(bytes + 20);
        header.group.count = vmplat::ReadLe<DWORD>(bytes + 24);
        header.group.durableBelow = vmplat::ReadLe<DWORD>(bytes + 28);
    }
    const Group& group = header.group;
    // The && order keeps the last subtraction from wrapping, because first <= index < chunk count
    // is checked before it. Example: with 8 slots, chunk 11 is whole only in slot 3.
    whole = header.index < m_record.GetChunkCount() && header.index % m_record.slotCount == slot &&
            header.length == m_record.GetChunkBytes(header.index) && group.first <= header.index &&
            header.index - group.first < group.count && group.count <= m_record.groupChunks &&
            group.count <= m_record.GetChunkCount() - group.first && group.durableBelow <= group.first;
    return S_OK;
}

HRESULT CVmTranslationJournal::FindResume(Resume& resume) const
{
    resume = Resume{};
    // Only the slots the journal really holds are scanned: a 3-chunk pass has just 3.
    const DWORD slots = std::min(m_record.GetChunkCount(), m_record.slotCount);
    if (slots == 0) return S_OK;
    // The chunks whose slots are whole, header and data.
    std::vector<SlotHeader> headers(slots);
    std::vector<bool> whole(slots, false);
    std::vector<BYTE> data(m_record.GetSlotSize());
    bool found = false;
    SlotHeader last;
    for (DWORD slot = 0; slot < slots; ++slot) {
        bool sound = false;
        HRESULT hr = ReadSlotHeader(slot, headers[slot], sound);
        if (FAILED(hr)) return hr;
        if (!sound) continue;
        DWORD read = 0;
        hr = m_file.ReadAt(SlotOffset(slot) + kAlignment, data.data(), headers[slot].length, read);
        if (FAILED(hr)) return hr;
        // The data is read up to the header's length, which equals GetChunkBytes and so fits the
        // slot-sized buffer; a CRC mismatch skips the slot.
        if (read != headers[slot].length || VmCrc32(0, data.data(), read) != headers[slot].checksum) continue;
        whole[slot] = true;
        // last becomes the whole slot with the highest chunk index, which tells where the pass
        // stood.
        if (!found || headers[slot].index > last.index) last = headers[slot];
        found = true;
    }
    // No chunk kept whole: the first group's slots were never flushed, so
    // the file is untouched.
    if (!found) return S_OK;

    const auto kept = [&](DWORD index) {
        const DWORD slot = index % m_record.slotCount;
        // The slot must hold that very chunk, not a later one that has taken its slot over.
        return slot < slots && whole[slot] && headers[slot].index == index;
    };
    const Group& group = last.group;
    // The group's chunks reach the file only after all its slots are
    // flushed: with one of them missing, none of them did.
    bool complete = true;
    for (DWORD index = group.first; index < group.first + group.count; ++index) complete = complete && kept(index);
    // Example: a group 8 to 11 whose slots are all whole gives next 12; if one of them is missing,
    // next is 8 and the group is done afresh.
    resume.next = complete ? group.first + group.count : group.first;
    // A chunk before the group whose slot is not whole had it taken by a
    // later chunk, whose group was written only once everything up to that
    // chunk was durable in the file (the later group's slots are all torn,
    // or one of them would be the last).
    resume.redoFirst = group.durableBelow;
    for (DWORD index = group.durableBelow; index < group.first; ++index)
        if (!kept(index)) resume.redoFirst = index + 1;
    return S_OK;
}

HRESULT CVmTranslationJournal::ReadChunk(DWORD index, BYTE* data) const
{
    const DWORD slot = index % m_record.slotCount;
    SlotHeader header;
    bool whole = false;
    HRESULT hr = ReadSlotHeader(slot, header, whole);
    if (FAILED(hr)) return hr;
    // A torn slot, or one now holding another chunk, gives ERROR_CRC.
    if (!whole || header.index != index) return HRESULT_FROM_WIN32(ERROR_CRC);
    hr = m_file.ReadExactlyAt(SlotOffset(slot) + kAlignment, data, header.length);
    if (FAILED(hr)) return hr;
    // The data is checked against the header's CRC, which catches a torn data write under a whole
    // header.
    return VmCrc32(0, data, header.length) == header.checksum ? S_OK : HRESULT_FROM_WIN32(ERROR_CRC);
}

HRESULT CVmTranslationJournal::KeepChunk(DWORD index, BYTE* data, DWORD count, DWORD checksum, const Group& group)
{
    // The slot's header block as the journal holds it: the header, then
    // zeros up to the data.
    BYTE* block = data - kSlotHeaderRoom;
    // The block is built in the caller's room right before data, zeroed from byte 36 up to 4096.
    std::memset(block, 0, kSlotHeaderRoom);
    WriteSlotHeader(block, index, count, checksum, group);
    // The flush makes header and data durable together; a torn write leaves
    // a slot whose sums do not match, which is not taken.
    const LONGLONG offset = SlotOffset(index % m_record.slotCount);
    // A single write of the header block and the data, kSlotHeaderRoom + count bytes, at the slot
    // of index modulo the slot count.
    const HRESULT hr = m_file.WriteAt(offset, block, kSlotHeaderRoom + count);
    if (FAILED(hr)) return hr;
    // On its way to the device while the group's next chunks are written.
    m_file.StartWriteback(offset, kSlotHeaderRoom + count);
    ReachStep(VmJournalStep::SlotWritten, index);
    return S_OK;
}

HRESULT CVmTranslationJournal::Flush() { return m_file.Flush(); }

HRESULT CVmTranslationJournal::Remove()
{
    // The path is taken before Close; removing the file and then flushing its folder makes the
    // removal durable, and the hook fires only on success.
    const std::string path = m_file.GetPath();
    m_file.Close();
    HRESULT hr = CVmTranslationFile::Remove(path);
    if (SUCCEEDED(hr)) hr = CVmTranslationFile::FlushFolderOf(path);
    if (SUCCEEDED(hr)) ReachStep(VmJournalStep::JournalRemoved);
    return hr;
}

HRESULT CVmTranslationJournal::RemoveTorn(const std::string& filePath)
{
    const std::string path = VmJournalPathFor(filePath);
    // Static, because a torn journal was never kept open: the path is derived again from the
    // file's path.
    HRESULT hr = CVmTranslationFile::Remove(path);
    if (SUCCEEDED(hr)) hr = CVmTranslationFile::FlushFolderOf(path);
    return hr;
}

HRESULT CVmTranslationJournal::ParseTrailer(const std::vector<BYTE>& trailer, BYTE algorithm, CVmFileMetadata& record)
{
    // A trailer too short for its header, or without the magic, is not supported.
    if (trailer.size() < VmFileTrailerHeader::kSize || !VmFileTrailerHeader::HasMagic(trailer.data()))
        return kVmNotSupported;
    VmFileTrailerHeader header;
    header.Read(trailer.data());
    // Entry formats above V1 are refused, and the 2-byte entry count must lie inside the trailer.
    if (header.entryFormat > CVmFileMetadata::kEntryFormatV1 ||
        static_cast<std::size_t>(header.countOffset) + 2 > trailer.size())
        return kVmNotSupported;
    // The record is cleared first, so it holds only this trailer's entries under the given
    // algorithm.
    record.ClearAces();
    record.SetAlgorithm(algorithm);
    const WORD count = vmplat::ReadLe<WORD>(trailer.data() + header.countOffset);
    std::size_t position = static_cast<std::size_t>(header.countOffset) + 2;
    for (WORD i = 0; i < count; ++i) {
        std::unique_ptr<CVmFileAce> entry;
        // The header's format picks the entry type once for all entries; each Parse reports the
        // bytes it consumed, and the next entry starts right after them.
        if (header.entryFormat == CVmFileMetadata::kEntryFormatV1) entry = std::make_unique<CVmFileAceV1>();
        else entry = std::make_unique<CVmFileAceV0>();
        std::size_t consumed = 0;
        const HRESULT hr = entry->Parse(trailer.data() + position, trailer.size() - position, consumed);
        if (FAILED(hr)) return hr;
        position += consumed;
        record.AddAce(std::move(entry));
    }
    return S_OK;
}
