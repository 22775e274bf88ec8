// The engine's translation journal: written before an in-place translation
// changes the file, and read back to finish a translation that was
// interrupted (crash, kill, power cut, device pulled) at the next access.
#include "encryption/engine/PvAutoVaultionEngine.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileAce.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmFileTrailerImage.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmFoundChunks.h"
#include "encryption/translation/VmKeptChunks.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "encryption/translation/VmUnreadableUnits.h"
#include "platform/FileNumbers.h"
#include "platform/Volume.h"
#include "platform/WinError.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The byte at `offset` from the start of a trailer as it lies in the file:
// the body first, the header sector last.
BYTE FileOrderByte(const std::vector<BYTE>& trailer, std::size_t sector, std::size_t offset)
{
    const std::size_t body = trailer.size() - sector;
    return offset < body ? trailer[sector + offset] : trailer[offset - body];
}

// Whether the bytes from the data size to the end of the file are what the
// operation leaves there on its way: each byte the new or the old trailer's
// byte at that place, or zero where a write of the new one has not landed
// (a decryption writes nothing there). `isNew`: they are the whole new
// trailer. Another trailer, such as that of a second encryption through a
// name that missed the journal, or bytes another program appended, are
// neither.
HRESULT CheckTrailerArea(const CVmTranslationFile& file, const CVmTranslationJournal::Record& entry, LONGLONG size,
                         bool& sound, bool& isNew)
{
    const auto count = static_cast<std::size_t>(size - entry.dataSize);
    std::vector<BYTE> stored(count);
    const HRESULT hr = file.ReadExactlyAt(entry.dataSize, stored.data(), static_cast<DWORD>(count));
    if (FAILED(hr)) return hr;
    const auto sector = static_cast<std::size_t>(entry.sectorSize);
    const bool zeroAllowed = entry.operation != VmJournalOperation::Decrypt;
    sound = true;
    isNew = count == entry.newTrailer.size();
    for (std::size_t i = 0; i < count && sound; ++i) {
        const BYTE b = stored[i];
        const bool fromNew = i < entry.newTrailer.size() && b == FileOrderByte(entry.newTrailer, sector, i);
        const bool fromOld = i < entry.oldTrailer.size() && b == FileOrderByte(entry.oldTrailer, sector, i);
        isNew = isNew && fromNew;
        sound = fromNew || fromOld || (zeroAllowed && b == 0);
    }
    return S_OK;
}

// Whether the old trailer lies whole where the operation found it; a file
// too short to hold it does not.
HRESULT HoldsOldTrailer(const CVmTranslationFile& file, const CVmTranslationJournal::Record& entry, LONGLONG size,
                        bool& holds)
{
    holds = false;
    if (size < entry.dataSize + static_cast<LONGLONG>(entry.oldTrailer.size())) return S_OK;
    std::vector<BYTE> stored(entry.oldTrailer.size());
    const HRESULT hr = file.ReadExactlyAt(entry.dataSize, stored.data(), static_cast<DWORD>(stored.size()));
    if (FAILED(hr)) return hr;
    const auto sector = static_cast<std::size_t>(entry.sectorSize);
    holds = true;
    for (std::size_t i = 0; i < stored.size() && holds; ++i)
        holds = stored[i] == FileOrderByte(entry.oldTrailer, sector, i);
    return S_OK;
}

// Whether the bytes from `from` to `size` are all zeros.
HRESULT HoldsZerosFrom(const CVmTranslationFile& file, LONGLONG from, LONGLONG size, bool& zeros)
{
    std::vector<BYTE> stored(static_cast<std::size_t>(size - from));
    const HRESULT hr = file.ReadExactlyAt(from, stored.data(), static_cast<DWORD>(stored.size()));
    if (FAILED(hr)) return hr;
    zeros = std::all_of(stored.begin(), stored.end(), [](BYTE b) { return b == 0; });
    return S_OK;
}

// Whether the file ends with a trailer, whole or one this program cannot
// read: another encryption's, whose file key a cut back would throw away.
HRESULT EndsWithTrailer(const CVmTranslationFile& file, bool& ends)
{
    CVmFileMetadata record;
    const HRESULT hr = record.ReadFromFile(file, file.GetPath());
    ends = hr == kVmNotSupported || hr == VM_E_SECTOR_SIZE || (SUCCEEDED(hr) && record.HasTrailer());
    return ends || SUCCEEDED(hr) ? S_OK : hr;
}

// Whether the file, `size` bytes long, stands where a growth with zeros from
// `from` to `end` may have stopped when a power cut came before its flush:
// a size one of its writes reached, over whatever the device's clusters
// held. Only a file that first grew with zeros can be so: where the file
// system set the room aside, nothing but the operation's own writes grew the
// file.
bool MayBeCutGrowth(const CVmTranslationJournal::Record& entry, LONGLONG from, LONGLONG end, LONGLONG size)
{
    return entry.growth != VmJournalGrowth::ByWrites && CVmTranslationFile::IsGrowthEnd(from, end, size);
}

// Whether the rest of the file is as the operation found it, so that what
// stands past its old size can only be what a cut growth left there: stale
// bytes of any kind, an earlier encryption's trailer included. The journal
// says what it found: an encryption the sums of the first and the last chunk
// of its pass (asked only while no chunk has reached the file), a re-keying
// its old trailer, which the caller found in place. A journal of an earlier
// version did not record the sums; there a file that ends with a trailer is
// taken for another encryption's.
HRESULT IsAsFound(const CVmTranslationFile& file, CVmFcc& fcc, const CVmTranslationJournal::Record& entry,
                  bool& asFound)
{
    asFound = false;
    if (!entry.found) {
        bool trailer = false;
        const HRESULT hr = EndsWithTrailer(file, trailer);
        asFound = SUCCEEDED(hr) && !trailer;
        return hr;
    }
    if (entry.operation != VmJournalOperation::Encrypt) {
        asFound = true;
        return S_OK;
    }
    CVmTranslationJournal::Record::FoundChunks sums;
    const HRESULT hr = VmSumFoundChunks(file, fcc, entry, sums);
    if (FAILED(hr)) return hr;
    asFound = sums.first == entry.found->first && sums.last == entry.found->last;
    return S_OK;
}

// Whether the bytes an encryption's last chunk takes past the plain size, up
// to the file's `size` or the data area's end, are what its write leaves
// there on its way: each byte its slot's, or zero where the write has not
// landed. Where the file first grew with zeros they are that growth's; where
// it grew by the operation's writes alone, a power cut may leave the size
// that write reached over bytes that never landed, which read as zeros, but
// only a size it reaches (a page boundary inside it, or its end), and only
// before the trailer follows, once the chunk is durable. Bytes another
// program appended before the chunk reached the file, zeros up to another
// size included, are neither. A unit the device cannot read counts as the
// operation's own and goes into `unreadable` with its slot's bytes.
HRESULT HoldsLastChunksPadding(const CVmTranslationFile& file, const CVmTranslationJournal& journal, LONGLONG size,
                               bool& own, CVmUnreadableUnits& unreadable)
{
    const CVmTranslationJournal::Record& entry = journal.GetRecord();
    own = true;
    const LONGLONG upTo = std::min(size, entry.dataSize);
    if (upTo <= entry.plainSize) return S_OK;
    const DWORD last = entry.GetChunkCount() - 1;
    const LONGLONG chunkStart = static_cast<LONGLONG>(last) * entry.chunkSize;
    std::vector<BYTE> kept(entry.GetChunkBytes(last));
    HRESULT hr = journal.ReadChunk(last, kept.data());
    if (FAILED(hr)) return hr;
    // Read from the start of the plain size's sector, and of its page, which
    // the kernel reads whole before a write over part of it: units there
    // that the device cannot read, below the plain size too, are then
    // written over together, whole sectors and pages where none of them
    // can be read.
    const LONGLONG block = std::max<LONGLONG>(entry.sectorSize, CVmTranslationFile::kPageSize);
    const LONGLONG from = std::max(chunkStart, entry.plainSize / block * block);
    std::vector<BYTE> stored(static_cast<std::size_t>(upTo - from));
    std::vector<bool> readable;
    hr = VmReadUnits(file, from, stored.data(), static_cast<DWORD>(stored.size()), readable);
    if (FAILED(hr)) return hr;
    const bool zerosMayBeOwn = entry.growth != VmJournalGrowth::ByWrites ||
                               CVmTranslationFile::IsGrowthEnd(entry.plainSize, entry.dataSize, size);
    const BYTE* written = kept.data() + (from - chunkStart);
    const auto padding = static_cast<std::size_t>(entry.plainSize - from);
    for (std::size_t start = 0; start < stored.size() && own; start += CVmFileMetadata::kUnitSize) {
        const std::size_t end = std::min<std::size_t>(stored.size(), start + CVmFileMetadata::kUnitSize);
        if (!readable[start / CVmFileMetadata::kUnitSize]) {
            unreadable.Add(from + static_cast<LONGLONG>(start), written + start, static_cast<DWORD>(end - start));
            continue;
        }
        for (std::size_t i = std::max(start, padding); i < end && own; ++i)
            own = stored[i] == written[i] || (zerosMayBeOwn && stored[i] == 0);
    }
    return S_OK;
}

// The file's size before the operation.
LONGLONG SizeBefore(const CVmTranslationJournal::Record& entry)
{
    return entry.operation == VmJournalOperation::Encrypt
               ? entry.plainSize
               : entry.dataSize + static_cast<LONGLONG>(entry.oldTrailer.size());
}

// Where the file stands against its journal's operation, `resume` being
// where its pass stood. `finished`: the file is as the operation leaves it,
// and only the journal's removal was missing; the file may have been used
// since and must not be written again, but for the units `unreadable`
// gets, which the device cannot read and which were counted as the
// operation's own (HoldsLastChunksPadding). `cutBack`: the file below its old
// size is as the operation found it (an encryption's pass had not begun, a
// re-keying's growth was not yet flushed), and what stands past that size
// is what a growth cut before its flush left (MayBeCutGrowth), which goes
// before the operation starts again.
// ERROR_NOT_SUPPORTED: the operation never leaves the file this size or
// these bytes, so the journal is not this file's (replaced or changed
// since) and redoing would overwrite another program's data.
HRESULT CheckJournalledFile(const CVmTranslationFile& file, const CVmTranslationJournal& journal, CVmFcc& fcc,
                            const CVmTranslationJournal::Resume& resume, bool& finished, bool& cutBack,
                            CVmUnreadableUnits& unreadable)
{
    const CVmTranslationJournal::Record& entry = journal.GetRecord();
    finished = false;
    cutBack = false;
    LONGLONG size = 0;
    HRESULT hr = file.GetSize(size);
    if (FAILED(hr)) return hr;
    const auto newSize = static_cast<LONGLONG>(entry.newTrailer.size());
    const auto oldSize = static_cast<LONGLONG>(entry.oldTrailer.size());
    const LONGLONG before = SizeBefore(entry);
    const LONGLONG end = entry.dataSize + newSize;
    const bool encrypts = entry.operation == VmJournalOperation::Encrypt;
    // The pass writes its last chunk, and the trailer follows, only once
    // the last group's slots are whole (an empty file has no pass).
    const bool passWritten = resume.next == entry.GetChunkCount();
    bool possible = false;
    switch (entry.operation) {
    case VmJournalOperation::Decrypt:
        // The data pass keeps the size; the cut comes after the whole pass.
        finished = size == entry.plainSize;
        possible = finished || size == entry.dataSize + oldSize;
        break;
    case VmJournalOperation::Encrypt: possible = size >= entry.plainSize && size <= end; break;
    default:
        possible =
            size >= entry.dataSize + std::min(newSize, oldSize) && size <= entry.dataSize + std::max(newSize, oldSize);
        break;
    }
    if (!possible) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    if (finished || (encrypts && size == entry.plainSize)) return S_OK;

    if (encrypts && !passWritten) {
        // Past the plain size stands only what the growth wrote: nothing
        // where the file system set the room aside, zeros where the file
        // grew with them (or the size alone, over stale bytes, where a power
        // cut came before their flush and the pass had not begun).
        bool zeros = false;
        if (entry.growth != VmJournalGrowth::ByWrites) hr = HoldsZerosFrom(file, entry.plainSize, size, zeros);
        if (SUCCEEDED(hr) && !zeros && resume.next == 0 && MayBeCutGrowth(entry, entry.plainSize, end, size))
            hr = IsAsFound(file, fcc, entry, cutBack);
        if (FAILED(hr)) return hr;
        return zeros || cutBack ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    if (encrypts) {
        // The last chunk's write fills the data area past the plain size.
        bool own = false;
        hr = HoldsLastChunksPadding(file, journal, size, own, unreadable);
        if (FAILED(hr)) return hr;
        if (!own) return HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    if (size <= entry.dataSize) return S_OK;

    bool sound = false;
    bool isNew = false;
    hr = CheckTrailerArea(file, entry, size, sound, isNew);
    if (FAILED(hr)) return hr;
    if (!sound) {
        if (encrypts && resume.next == 0) {
            // An empty file: its trailer follows the growth at once.
            if (MayBeCutGrowth(entry, entry.plainSize, end, size)) hr = IsAsFound(file, fcc, entry, cutBack);
        } else if (entry.operation == VmJournalOperation::ReKey && newSize > oldSize) {
            // Grown with the old trailer whole in place: the growth, not yet
            // flushed, and nothing written after it.
            bool holds = false;
            hr = HoldsOldTrailer(file, entry, size, holds);
            if (SUCCEEDED(hr) && holds && MayBeCutGrowth(entry, before, end, size))
                hr = IsAsFound(file, fcc, entry, cutBack);
        }
        if (FAILED(hr)) return hr;
        return cutBack ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
    }
    // The header sector is written after the whole data pass: the new
    // trailer in place, body and header, means everything before it is done.
    finished = isNew;
    return S_OK;
}

// ERROR_NOT_SUPPORTED where the chunks the pass writes again from their
// slots hold bytes the operation never leaves there (VmHoldsOwnChunks): the
// slots would overwrite another program's edit.
HRESULT CheckKeptChunks(const CVmTranslationFile& file, const CVmTranslationJournal& journal, CVmFcc& fcc,
                        const CVmTranslationJournal::Resume& resume, CVmUnreadableUnits& unreadable)
{
    bool own = false;
    const HRESULT hr = VmHoldsOwnChunks(file, fcc, journal, resume, own, unreadable);
    if (FAILED(hr)) return hr;
    return own ? S_OK : HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
}

// Writes the operation's bytes over the units it took for its own because
// the device could not read them, before its journal, which holds the only
// readable copy, goes; its flush makes them durable.
HRESULT WriteOverUnreadable(CVmTranslationFile& file, const CVmUnreadableUnits& unreadable, const char* method)
{
    if (unreadable.IsEmpty()) return S_OK;
    VmLogMessage("   ", method, " - write over what the device could not read from the translation journal...");
    const HRESULT hr = unreadable.WriteOver(file);
    if (FAILED(hr)) VmLogError(method, " - failed to write over what the device could not read : 0x", VmHex(hr));
    return hr;
}

// Sets aside room for what the file grows by, from `size` to `end`, so that
// a full device stops the operation before the file's data changes, and
// says how the file takes it: by growing with zeros first where the file
// system cannot set room aside, and on FAT and exFAT (told by their
// numbering, platform/FileNumbers.h) even where it can, since they keep a
// file's size in its folder entry apart from its data: a later write that
// grew the file could, cut before its flush, leave the new size over
// whatever the device's clusters held, where the growth's zeros, durable
// first, leave only sizes recovery knows.
HRESULT SetRoomAside(CVmTranslationFile& file, LONGLONG size, LONGLONG end, VmJournalGrowth& growth)
{
    growth = VmJournalGrowth::ByWrites;
    if (end <= size) return S_OK;
    const HRESULT hr = file.Reserve(size, end - size);
    if (SUCCEEDED(hr) && (hr == S_FALSE || vmplat::RenumbersFiles(file.GetPath())))
        growth = VmJournalGrowth::ZerosFirst;
    return FAILED(hr) ? hr : S_OK;
}

// Grows the file with zeros from `size` to `end`, durable before the data
// pass. When that fails the file is cut back to its size, durable before
// the journal goes, so that it is left byte for byte as it was;
// `keepJournal`: the cut failed too, and the journal stays to account for
// the zeros (its recovery finishes the operation).
HRESULT GrowWithZerosFirst(CVmTranslationFile& file, LONGLONG size, LONGLONG end, bool& keepJournal)
{
    keepJournal = false;
    // Grown only from the size the journal recorded: bytes another writer
    // added meanwhile are its own, and zeros up to the very end would pass
    // them off as this growth's, for recovery to cut away.
    LONGLONG now = 0;
    if (FAILED(file.GetSize(now)) || now != size) return S_OK;
    HRESULT hr = file.GrowWithZeros(end);
    if (SUCCEEDED(hr)) hr = file.Flush();
    if (SUCCEEDED(hr)) return S_OK;
    HRESULT cut = file.SetEnd(size);
    if (SUCCEEDED(cut)) cut = file.Flush();
    if (SUCCEEDED(cut)) return hr;
    // The file is not as it was: its own failure says so, not the growth's.
    keepJournal = true;
    return cut;
}

}  // namespace

HRESULT CPvAutoVaultionEngine::BeginJournal(CVmTranslationFile& file, const std::string& path,
                                            const CVmFileMetadata& record, const CVmFileTrailerImage& image,
                                            const ContentPass& pass, CVmFcc& fcc, DWORD restore,
                                            CVmTranslationJournal& journal, const char* method) const
{
    CVmTranslationJournal::Record entry;
    entry.operation = !pass.encrypt   ? VmJournalOperation::Decrypt
                      : pass.dataPass ? VmJournalOperation::Encrypt
                                      : VmJournalOperation::ReKey;
    entry.algorithm = record.GetAlgorithm();
    entry.sectorSize = pass.sectorSize;
    entry.chunkSize = pass.chunkSize;
    entry.restoreAttributes = restore;
    entry.plainSize = record.GetPlainSize();
    entry.dataSize = pass.encrypt ? image.GetDataSize() : record.GetDataSize();
    if (pass.encrypt) entry.newTrailer = image.GetTrailer();

    LONGLONG fileSize = 0;
    HRESULT hr = file.GetSize(fileSize);
    if (FAILED(hr)) return hr;
    if (record.HasTrailer()) {
        // The old trailer as it lies in the file, put back in trailer order.
        const LONGLONG trailerSize = fileSize - record.GetDataSize();
        const DWORD sector = pass.sectorSize;
        entry.oldTrailer.resize(static_cast<std::size_t>(trailerSize));
        hr = file.ReadExactlyAt(fileSize - sector, entry.oldTrailer.data(), sector);
        if (SUCCEEDED(hr) && trailerSize > sector)
            hr = file.ReadExactlyAt(record.GetDataSize(), entry.oldTrailer.data() + sector,
                                    static_cast<DWORD>(trailerSize - sector));
        if (FAILED(hr)) return hr;
    }

    if (entry.operation == VmJournalOperation::Encrypt) {
        entry.found.emplace();
        hr = VmSumFoundChunks(file, fcc, entry, *entry.found);
        if (FAILED(hr)) {
            VmLogError(method, " - failed to read another buffer from file : 0x", VmHex(hr));
            return hr;
        }
    }
    // The room first, which changes neither the file's size nor its bytes,
    // so that the journal can say how the file takes it.
    hr = SetRoomAside(file, fileSize, image.GetEndOfFile(), entry.growth);
    if (FAILED(hr)) {
        VmLogError(method, " - failed to set aside room for the file : 0x", VmHex(hr));
        return hr;
    }
    hr = journal.Create(path, entry);
    if (FAILED(hr)) {
        VmLogError(method, " - failed to write translation journal : 0x", VmHex(hr));
        return hr;
    }
    if (entry.growth == VmJournalGrowth::ZerosFirst) {
        bool keepJournal = false;
        hr = GrowWithZerosFirst(file, fileSize, image.GetEndOfFile(), keepJournal);
        if (FAILED(hr)) {
            VmLogError(method, " - failed to set aside room for the file : 0x", VmHex(hr));
            if (!keepJournal) journal.Remove();
        }
    }
    return hr;
}

HRESULT CPvAutoVaultionEngine::OpenJournalFileKey(const CVmTranslationJournal& journal,
                                                  std::unique_ptr<CVmFcc>& fcc) const
{
    const CVmTranslationJournal::Record& entry = journal.GetRecord();
    HCRYPTPROV provider = nullptr;
    if (FAILED(GetCspContext(provider))) return E_ACCESSDENIED;
    for (const std::vector<BYTE>* trailer : {&entry.newTrailer, &entry.oldTrailer}) {
        if (trailer->empty()) continue;
        CVmFileMetadata record;
        if (FAILED(CVmTranslationJournal::ParseTrailer(*trailer, entry.algorithm, record))) continue;
        // A trailer of no known kind names no key (the default key would
        // stand in for it).
        if ((record.GetVaultionState() & VAULTION_TYPE_NONE) != 0) continue;
        CVmKey* key = nullptr;
        CVmFileAce* found = nullptr;
        HCRYPTKEY cryptKey = nullptr;
        if (FAILED(GetEngineKeyByMetadata(record, key, found)) || FAILED(key->GetCryptKey(cryptKey))) continue;
        auto opened = std::make_unique<CVmFcc>(provider, cryptKey);
        if (SUCCEEDED(OpenFileKey(*opened, record, *found))) {
            fcc = std::move(opened);
            return S_OK;
        }
    }
    return E_ACCESSDENIED;
}

HRESULT CPvAutoVaultionEngine::CompleteJournal(CVmTranslationFile& file, const std::string& path, DWORD& restore,
                                               const char* method) const
{
    CVmTranslationJournal journal;
    CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
    HRESULT hr = journal.Load(path, loaded);
    if (SUCCEEDED(hr) && loaded == CVmTranslationJournal::LoadResult::Absent) return S_OK;
    if (SUCCEEDED(hr) && loaded == CVmTranslationJournal::LoadResult::Torn) {
        // Its writing never finished, so the file was never touched.
        hr = CVmTranslationJournal::RemoveTorn(path);
    } else if (SUCCEEDED(hr)) {
        const CVmTranslationJournal::Record& entry = journal.GetRecord();
        std::unique_ptr<CVmFcc> fcc;
        CVmTranslationJournal::Resume resume;
        bool finished = false;
        bool cutBack = false;
        CVmUnreadableUnits unreadable;
        if (!GetAlgorithmTable().IsSupported(entry.algorithm)) {
            hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        } else if (vmplat::GetSectorSizeForPath(path) != entry.sectorSize) {
            hr = VM_E_SECTOR_SIZE;
        } else if (FAILED(OpenJournalFileKey(journal, fcc))) {
            hr = E_ACCESSDENIED;
        } else if (hr = journal.FindResume(resume); FAILED(hr)) {
            // The journal cannot be read: both are left as they are.
        } else if (hr = CheckJournalledFile(file, journal, *fcc, resume, finished, cutBack, unreadable); FAILED(hr)) {
            // File and journal are left as they are.
        } else if (hr = finished ? S_OK : CheckKeptChunks(file, journal, *fcc, resume, unreadable); FAILED(hr)) {
            // So are they where the pass would write over another's bytes.
        } else if (finished) {
            // Nothing else writes over the units that were the operation's
            // own only because they could not be read.
            hr = WriteOverUnreadable(file, unreadable, method);
            if (SUCCEEDED(hr)) hr = file.Flush();
            if (SUCCEEDED(hr)) hr = journal.Remove();
            if (SUCCEEDED(hr) && restore == 0) restore = entry.restoreAttributes;
        } else {
            VmLogMessage("   ", method, " - complete interrupted translation...");
            ContentPass pass;
            pass.encrypt = entry.Encrypts();
            pass.dataPass = entry.HasDataPass();
            pass.range = entry.GetRange();
            pass.sectorSize = entry.sectorSize;
            pass.chunkSize = entry.chunkSize;
            pass.firstChunk = resume.next;
            pass.redoFirst = resume.redoFirst;
            CVmFileTrailerImage image;
            if (entry.Encrypts()) image.SetTrailer(entry.dataSize, entry.sectorSize, entry.newTrailer);
            else image.SetCutOnly(entry.plainSize);
            // The pass writes its chunks from redoFirst on again whole.
            unreadable.LeaveOut(static_cast<LONGLONG>(resume.redoFirst) * entry.chunkSize,
                                static_cast<LONGLONG>(resume.next) * entry.chunkSize);
            hr = WriteOverUnreadable(file, unreadable, method);
            // As at the operation's start, the file takes its final size,
            // durable, before the pass writes again.
            LONGLONG size = 0;
            if (SUCCEEDED(hr) && cutBack) hr = file.SetEnd(SizeBefore(entry));
            if (SUCCEEDED(hr)) hr = file.GetSize(size);
            if (SUCCEEDED(hr) && image.GetEndOfFile() > size) {
                // It grows as the journal says, so that a cut of this growth
                // leaves only what the journal's checks take for its own; a
                // journal that does not say grows as the file system asks.
                VmJournalGrowth growth = VmJournalGrowth::ByWrites;
                hr = SetRoomAside(file, size, image.GetEndOfFile(), growth);
                if (entry.growth != VmJournalGrowth::Unrecorded) growth = entry.growth;
                bool keepJournal = false;
                if (SUCCEEDED(hr) && growth == VmJournalGrowth::ZerosFirst)
                    hr = GrowWithZerosFirst(file, size, image.GetEndOfFile(), keepJournal);
            }
            if (SUCCEEDED(hr)) hr = TranslateContent(file, *fcc, &journal, image, pass);
            if (SUCCEEDED(hr) && restore == 0) restore = entry.restoreAttributes;
        }
    }
    if (FAILED(hr)) VmLogError(method, " - failed to complete interrupted translation : 0x", VmHex(hr));
    return hr;
}

HRESULT CPvAutoVaultionEngine::CompleteJournalAt(const std::string& path, const char* method) const
{
    DWORD restore = 0;
    HRESULT hr = S_OK;
    {
        CVmTranslationFile file;
        hr = OpenClearingReadOnly(path, file, true, restore, method);
        if (FAILED(hr)) VmLogError(method, " - failed to open file : 0x", VmHex(hr));
        else hr = CompleteJournal(file, path, restore, method);
    }
    RestoreReadOnly(path, restore, method);
    return hr;
}

HRESULT CPvAutoVaultionEngine::JournalState(const std::string& path, VaultionType& state)
{
    CVmTranslationJournal journal;
    CVmTranslationJournal::LoadResult loaded = CVmTranslationJournal::LoadResult::Absent;
    HRESULT hr = journal.Load(path, loaded, false);
    if (FAILED(hr)) return hr;
    if (loaded != CVmTranslationJournal::LoadResult::Loaded) return S_FALSE;
    const CVmTranslationJournal::Record& entry = journal.GetRecord();
    CVmFileMetadata record;
    hr = CVmTranslationJournal::ParseTrailer(entry.Encrypts() ? entry.newTrailer : entry.oldTrailer, entry.algorithm,
                                             record);
    if (FAILED(hr)) return hr;
    state = record.GetVaultionState();
    return S_OK;
}
