#include "encryption/translation/VmKeptChunks.h"

#include "encryption/trailer/VmFcc.h"
#include "encryption/trailer/VmFileMetadata.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmUnreadableUnits.h"

#include <algorithm>
#include <vector>

namespace {

constexpr DWORD kUnit = CVmFileMetadata::kUnitSize;

// Whether `stored` is the bytes `written` up to some point and the bytes
// `found` after it: a write cut anywhere in one unit. A whole unit, rather
// than each byte the one or the other, so that an edit of a few bytes is not
// taken for the write where they happen to match it byte by byte.
bool IsCutWrite(const BYTE* stored, const BYTE* written, const BYTE* found, DWORD count)
{
    DWORD at = 0;
    while (at < count && stored[at] == written[at]) ++at;
    return std::equal(stored + at, stored + count, found + at);
}

// Whether each byte is `written`'s or `found`'s.
bool IsEitherByte(const BYTE* stored, const BYTE* written, const BYTE* found, DWORD count)
{
    for (DWORD i = 0; i < count; ++i) {
        if (stored[i] != written[i] && stored[i] != found[i]) return false;
    }
    return true;
}

}  // namespace

HRESULT VmHoldsOwnChunks(const CVmTranslationFile& file, CVmFcc& fcc, const CVmTranslationJournal& journal,
                         const CVmTranslationJournal::Resume& resume, bool& own, CVmUnreadableUnits& unreadable)
{
    const CVmTranslationJournal::Record& entry = journal.GetRecord();
    own = true;
    if (resume.redoFirst >= resume.next) return S_OK;
    LONGLONG size = 0;
    HRESULT hr = file.GetSize(size);
    if (FAILED(hr)) return hr;
    const std::size_t slotSize = entry.GetSlotSize();
    std::vector<BYTE> kept(slotSize);
    std::vector<BYTE> plain(slotSize);
    std::vector<BYTE> stored(slotSize);
    std::vector<bool> readable;
    for (DWORD index = resume.redoFirst; index < resume.next && own; ++index) {
        const DWORD count = entry.GetChunkBytes(index);
        const LONGLONG offset = static_cast<LONGLONG>(index) * entry.chunkSize;
        hr = journal.ReadChunk(index, kept.data());
        if (FAILED(hr)) return hr;
        std::copy_n(kept.begin(), count, plain.begin());
        hr = fcc.Translate(plain.data(), count, false);
        if (FAILED(hr)) return hr;
        const auto inFile = static_cast<DWORD>(std::clamp<LONGLONG>(size - offset, 0, count));
        hr = VmReadUnits(file, offset, stored.data(), inFile, readable);
        if (FAILED(hr)) return hr;
        const BYTE* written = entry.Encrypts() ? kept.data() : plain.data();
        const BYTE* found = entry.Encrypts() ? plain.data() : kept.data();
        const auto data = static_cast<DWORD>(std::clamp<LONGLONG>(entry.plainSize - offset, 0, inFile));
        for (DWORD start = 0; start < inFile && own; start += kUnit) {
            const DWORD end = std::min(inFile, start + kUnit);
            if (!readable[start / kUnit]) {
                unreadable.Add(offset + start, written + start, end - start);
                continue;
            }
            const DWORD below = std::clamp(data, start, end);
            own = IsCutWrite(stored.data() + start, written + start, found + start, below - start) &&
                  IsEitherByte(stored.data() + below, written + below, found + below, end - below);
        }
    }
    return S_OK;
}
