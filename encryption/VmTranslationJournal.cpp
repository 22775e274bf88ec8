/*
 * Keeps the journal that lets an interrupted in-place translation be finished. Create writes the
 * header and both trailers, reserves two slots and makes the journal durable. Load reads it back
 * and sorts it into absent, torn or loaded. KeepChunk then stores each chunk in the slot chosen by
 * its index's parity, and FindLastChunk picks the whole slot with the highest index. The Record
 * and slots offset set by Create or a successful Load feed SlotOffset, so the slot methods need
 * one of those two first; CRCs over header, trailers and each slot make a cut-short write read as
 * torn.
 */
#include "encryption/VmTranslationJournal.h"

#include "encryption/VmCrc32.h"
#include "encryption/VmFileAce.h"
#include "encryption/VmFileMetadata.h"
#include "encryption/VmFileTrailerHeader.h"
#include "platform/LittleEndian.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>

#include <openssl/evp.h>

namespace {

constexpr BYTE kMagic[8] = {'V', 'M', 'J', 'O', 'U', 'R', 'N', '1'};
constexpr BYTE kSlotMagic[8] = {'V', 'M', 'J', 'S', 'L', 'O', 'T', '1'};
constexpr WORD kVersion = 1;
constexpr DWORD kHeaderSize = 64;
// The CRC takes the last four bytes of the 64-byte header; a slot header is 24 bytes with its own
// CRC in its last four.
constexpr DWORD kCrcOffset = 60;
constexpr DWORD kSlotHeaderSize = 24;
// Slot data starts on this boundary, away from its header.
constexpr DWORD kAlignment = CVmTranslationJournal::kSlotHeaderRoom;
constexpr DWORD kMaxChunkSize = 64u << 20;
constexpr const char* kSuffix = ".vmjournal";
constexpr std::size_t kMaxNameLength = 255;

constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

// Zero means no test override, so GetChunkSize answers kChunkSize.
std::atomic<DWORD> g_chunkSize{0};
std::atomic<CVmTranslationJournal::StepHook> g_stepHook{nullptr};

// For non-negative values: RoundUp(5000, 4096) is 8192, while RoundUp(8192, 4096) stays 8192.
LONGLONG RoundUp(LONGLONG value, LONGLONG multiple) { return (value + multiple - 1) / multiple * multiple; }

// Accepts 512, 1024 and so on up to 65536; a power of two has one set bit, so size & (size - 1) is
// zero.
bool IsPowerOfTwoSector(DWORD size) { return size >= 512 && size <= 65536 && (size & (size - 1)) == 0; }

// A trailer is whole sectors, at least one: with 4096-byte sectors, 4096 and 8192 bytes fit, but 0
// and 5000 do not.
bool TrailerFits(const std::vector<BYTE>& trailer, DWORD sectorSize)
{
    return trailer.size() >= sectorSize && trailer.size() % sectorSize == 0;
}

// Whether the record describes an operation this program could have written.
bool IsSound(const CVmTranslationJournal::Record& r)
{
    if (r.operation != VmJournalOperation::Encrypt && r.operation != VmJournalOperation::ReKey &&
        r.operation != VmJournalOperation::Decrypt)
        return false;
    if (!IsPowerOfTwoSector(r.sectorSize)) return false;
    if (r.chunkSize < r.sectorSize || r.chunkSize % r.sectorSize != 0 || r.chunkSize > kMaxChunkSize) return false;
    if (r.plainSize < 0 || r.dataSize < r.plainSize || r.dataSize % r.sectorSize != 0) return false;
    // Chunk indexes are 32 bits wide; this also keeps the chunk count's
    // rounding from overflowing.
    if (r.GetRange() > LONGLONG{0xFFFFFFFF} * r.chunkSize) return false;
    const bool needsNew = r.operation != VmJournalOperation::Decrypt;
    const bool needsOld = r.operation != VmJournalOperation::Encrypt;
    // A needed trailer must fit the sectors and an unneeded one must be empty, so Encrypt carries
    // only newTrailer, Decrypt only oldTrailer and ReKey both.
    if (needsNew != TrailerFits(r.newTrailer, r.sectorSize) || needsNew == r.newTrailer.empty()) return false;
    if (needsOld != TrailerFits(r.oldTrailer, r.sectorSize) || needsOld == r.oldTrailer.empty()) return false;
    // Encryption pads only the last sector: plainSize 5000 with 4096-byte sectors requires
    // dataSize 8192.
    if (r.operation == VmJournalOperation::Encrypt && r.dataSize != RoundUp(r.plainSize, r.sectorSize)) return false;
    return true;
}

std::vector<BYTE> HeaderBytes(const CVmTranslationJournal::Record& r)
{
    std::vector<BYTE> header(kHeaderSize, 0);
    std::memcpy(header.data(), kMagic, sizeof(kMagic));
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
    // The CRC chains over the first 60 header bytes, then the new trailer, then the old, in their
    // order on disk; bytes 48 to 59 stay zero.
    DWORD crc = VmCrc32(0, header.data(), kCrcOffset);
    crc = VmCrc32(crc, r.newTrailer.data(), r.newTrailer.size());
    crc = VmCrc32(crc, r.oldTrailer.data(), r.oldTrailer.size());
    vmplat::WriteLe<DWORD>(&header[kCrcOffset], crc);
    return header;
}

void WriteSlotHeader(BYTE* header, DWORD index, DWORD count, DWORD checksum)
{
    std::memcpy(header, kSlotMagic, sizeof(kSlotMagic));
    vmplat::WriteLe<DWORD>(header + 8, index);
    vmplat::WriteLe<DWORD>(header + 12, count);
    vmplat::WriteLe<DWORD>(header + 16, checksum);
    vmplat::WriteLe<DWORD>(header + 20, VmCrc32(0, header, 20));
}

// Lowercase hex of the SHA-1 of the text, so 20 bytes become 40 characters.
std::string HexDigest(const std::string& text)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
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

// "/a/b/report.txt" gives "/a/b/.report.txt.vmjournal"; a path without '/' gives the bare name
// with the additions.
std::string VmJournalPathFor(const std::string& filePath)
{
    const std::size_t slash = filePath.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : filePath.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? filePath : filePath.substr(slash + 1);
    std::string journal = "." + name + kSuffix;
    // The additions take 11 characters, so a name over 244 characters passes 255 and its 40-digit
    // digest is used instead, giving 54 characters.
    if (journal.size() > kMaxNameLength) journal = ".vm-" + HexDigest(name) + kSuffix;
    return folder + journal;
}

bool IsVmJournalName(const std::string& name)
{
    const std::size_t suffix = std::strlen(kSuffix);
    // Needs a leading dot, the suffix and one more character: ".x.vmjournal" passes, "..vmjournal"
    // does not.
    return name.size() > suffix + 1 && name[0] == '.' && name.compare(name.size() - suffix, suffix, kSuffix) == 0;
}

LONGLONG CVmTranslationJournal::Record::GetRange() const
{
    switch (operation) {
    case VmJournalOperation::Encrypt: return plainSize;
    case VmJournalOperation::Decrypt: return dataSize;
    default: return 0;
    }
}

DWORD CVmTranslationJournal::Record::GetChunkCount() const
{
    if (chunkSize == 0) return 0;
    // A 10 MiB range in 4 MiB chunks gives 3; re-keying has range 0 and so no chunks.
    return static_cast<DWORD>((GetRange() + chunkSize - 1) / chunkSize);
}

DWORD CVmTranslationJournal::Record::GetSlotSize() const
{
    if (sectorSize == 0) return 0;
    // Plain size 5000, 4096-byte sectors and 4 MiB chunks give a slot size of 8192, not 4 MiB.
    return static_cast<DWORD>(std::min<LONGLONG>(chunkSize, RoundUp(GetRange(), sectorSize)));
}

DWORD CVmTranslationJournal::GetChunkSize()
{
    const DWORD bytes = g_chunkSize.load(std::memory_order_relaxed);
    return bytes == 0 ? kChunkSize : bytes;
}

void CVmTranslationJournal::SetChunkSizeForTest(DWORD bytes) { g_chunkSize.store(bytes, std::memory_order_relaxed); }

void CVmTranslationJournal::SetStepHookForTest(StepHook hook) { g_stepHook.store(hook, std::memory_order_release); }

void CVmTranslationJournal::ReachStep(VmJournalStep step, DWORD index)
{
    // Release on store and acquire on load let the reaching thread see a test's hook whole; with
    // no hook the step does nothing.
    if (StepHook hook = g_stepHook.load(std::memory_order_acquire)) hook(step, index);
}

LONGLONG CVmTranslationJournal::SlotOffset(DWORD slot) const
{
    // Each slot is a kAlignment header block then GetSlotSize bytes: slots at 8192 with slot size
    // 8192 put slot 1 at 20480.
    return m_slotsOffset + static_cast<LONGLONG>(slot) * (kAlignment + m_record.GetSlotSize());
}

HRESULT CVmTranslationJournal::Create(const std::string& filePath, const Record& record)
{
    m_record = record;
    const std::string path = VmJournalPathFor(filePath);
    // Header 64 plus trailers 4096 and 0 round up to 8192.
    m_slotsOffset = RoundUp(kHeaderSize + record.newTrailer.size() + record.oldTrailer.size(), kAlignment);
    // With no data pass only header and trailers are kept; otherwise the file ends where a third
    // slot would begin.
    const LONGLONG size = record.GetChunkCount() == 0 ? m_slotsOffset : SlotOffset(2);

    HRESULT hr = m_file.Create(path);
    if (FAILED(hr)) return hr;
    const std::vector<BYTE> header = HeaderBytes(record);
    // Room for the slots is taken now, so that a full device stops the
    // operation here and not half-way through the file.
    hr = m_file.Reserve(0, size);
    if (SUCCEEDED(hr)) hr = m_file.WriteAt(0, header.data(), kHeaderSize);
    if (SUCCEEDED(hr) && !record.newTrailer.empty())
        hr = m_file.WriteAt(kHeaderSize, record.newTrailer.data(), static_cast<DWORD>(record.newTrailer.size()));
    if (SUCCEEDED(hr) && !record.oldTrailer.empty())
        hr = m_file.WriteAt(kHeaderSize + static_cast<LONGLONG>(record.newTrailer.size()), record.oldTrailer.data(),
                            static_cast<DWORD>(record.oldTrailer.size()));
    if (SUCCEEDED(hr)) hr = m_file.SetEnd(size);
    if (SUCCEEDED(hr)) hr = m_file.Flush();
    // Flushing the folder makes the journal's name durable too, before the file is changed.
    if (SUCCEEDED(hr)) hr = CVmTranslationFile::FlushFolderOf(path);
    // The partial journal is removed so it is never later taken as guarding a change; the
    // removal's own result is not reported.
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
    result = LoadResult::Absent;
    const std::string path = VmJournalPathFor(filePath);
    if (!CVmTranslationFile::Exists(path)) return S_OK;
    HRESULT hr =
        m_file.Open(path, forWriting ? CVmTranslationFile::Access::ReadWrite : CVmTranslationFile::Access::Read);
    if (FAILED(hr)) return hr;
    LONGLONG size = 0;
    hr = m_file.GetSize(size);
    if (FAILED(hr)) return hr;

    // From here on, a short file, wrong magic, trailer sizes past the end or a CRC mismatch all
    // return S_OK with Torn.
    result = LoadResult::Torn;
    BYTE header[kHeaderSize] = {};
    if (size < kHeaderSize) return S_OK;
    hr = m_file.ReadExactlyAt(0, header, kHeaderSize);
    if (FAILED(hr)) return hr;
    if (std::memcmp(header, kMagic, sizeof(kMagic)) != 0) return S_OK;
    const DWORD newSize = vmplat::ReadLe<DWORD>(header + 40);
    const DWORD oldSize = vmplat::ReadLe<DWORD>(header + 44);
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
    if (crc != vmplat::ReadLe<DWORD>(header + kCrcOffset)) return S_OK;

    result = LoadResult::Loaded;
    // Judged after the CRC matched, so an unusable whole journal stays Loaded with
    // ERROR_NOT_SUPPORTED and m_record unchanged.
    if (vmplat::ReadLe<WORD>(header + 10) != kVersion || !IsSound(record)) return kNotSupported;
    m_record = std::move(record);
    m_slotsOffset = RoundUp(kHeaderSize + static_cast<LONGLONG>(newSize) + oldSize, kAlignment);
    return S_OK;
}

HRESULT CVmTranslationJournal::FindLastChunk(DWORD& index, std::vector<BYTE>& data) const
{
    if (m_record.GetChunkCount() == 0) return S_FALSE;
    bool found = false;
    for (DWORD slot = 0; slot < 2; ++slot) {
        BYTE header[kSlotHeaderSize] = {};
        DWORD read = 0;
        HRESULT hr = m_file.ReadAt(SlotOffset(slot), header, kSlotHeaderSize, read);
        if (FAILED(hr)) return hr;
        if (read != kSlotHeaderSize || std::memcmp(header, kSlotMagic, sizeof(kSlotMagic)) != 0 ||
            VmCrc32(0, header, 20) != vmplat::ReadLe<DWORD>(header + 20))
            continue;
        const DWORD chunk = vmplat::ReadLe<DWORD>(header + 8);
        const DWORD length = vmplat::ReadLe<DWORD>(header + 12);
        // Slot 0 holding chunk 4 makes slot 1's chunk 3 be passed over; a torn slot 0 lets chunk 3
        // win.
        if (chunk >= m_record.GetChunkCount() || chunk % 2 != slot || length == 0 || length > m_record.GetSlotSize() ||
            (found && chunk < index))
            continue;
        std::vector<BYTE> bytes(length);
        hr = m_file.ReadAt(SlotOffset(slot) + kAlignment, bytes.data(), length, read);
        if (FAILED(hr)) return hr;
        if (read != length || VmCrc32(0, bytes.data(), length) != vmplat::ReadLe<DWORD>(header + 16)) continue;
        index = chunk;
        data = std::move(bytes);
        found = true;
    }
    return found ? S_OK : S_FALSE;
}

HRESULT CVmTranslationJournal::KeepChunk(DWORD index, BYTE* data, DWORD count, DWORD checksum)
{
    // The slot's header block as the journal holds it: the header, then
    // zeros up to the data.
    BYTE* block = data - kSlotHeaderRoom;
    std::memset(block, 0, kSlotHeaderRoom);
    WriteSlotHeader(block, index, count, checksum);
    // The flush makes header and data durable together; a torn write leaves
    // a slot whose sums do not match, which is not taken.
    HRESULT hr = m_file.WriteAt(SlotOffset(index % 2), block, kSlotHeaderRoom + count);
    if (SUCCEEDED(hr)) hr = m_file.Flush();
    if (SUCCEEDED(hr)) ReachStep(VmJournalStep::SlotWritten, index);
    return hr;
}

HRESULT CVmTranslationJournal::Remove()
{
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
    // Works from the path alone, touching no object's open file.
    HRESULT hr = CVmTranslationFile::Remove(path);
    if (SUCCEEDED(hr)) hr = CVmTranslationFile::FlushFolderOf(path);
    return hr;
}

HRESULT CVmTranslationJournal::ParseTrailer(const std::vector<BYTE>& trailer, BYTE algorithm, CVmFileMetadata& record)
{
    if (trailer.size() < VmFileTrailerHeader::kSize || !VmFileTrailerHeader::HasMagic(trailer.data()))
        return kNotSupported;
    VmFileTrailerHeader header;
    header.Read(trailer.data());
    // Formats beyond V1 are refused, and the WORD entry count at countOffset must lie inside the
    // trailer.
    if (header.entryFormat > CVmFileMetadata::kEntryFormatV1 ||
        static_cast<std::size_t>(header.countOffset) + 2 > trailer.size())
        return kNotSupported;
    record.ClearAces();
    record.SetAlgorithm(algorithm);
    const WORD count = vmplat::ReadLe<WORD>(trailer.data() + header.countOffset);
    std::size_t position = static_cast<std::size_t>(header.countOffset) + 2;
    for (WORD i = 0; i < count; ++i) {
        std::unique_ptr<CVmFileAce> entry;
        if (header.entryFormat == CVmFileMetadata::kEntryFormatV1) entry = std::make_unique<CVmFileAceV1>();
        else entry = std::make_unique<CVmFileAceV0>();
        std::size_t consumed = 0;
        // Each entry gets the bytes left from its position and reports how many it took, moving
        // the position on; a failure leaves the entries parsed so far in the record.
        const HRESULT hr = entry->Parse(trailer.data() + position, trailer.size() - position, consumed);
        if (FAILED(hr)) return hr;
        position += consumed;
        record.AddAce(std::move(entry));
    }
    return S_OK;
}
