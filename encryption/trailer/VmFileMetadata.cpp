/*
 * Reads an encrypted file's trailer into a list of access entries, along with the sizes and the
 * algorithm, and builds the image that writes it back. ReadFromFile tells plain from encrypted by
 * the file size and the last sector's magic. It checks every stored size against the file before
 * reading the rest of the trailer, then parses entries in the header's format. PrepareTrailer
 * serializes the entries after a new header and rounds the trailer and data area to the volume's
 * sector size. Both paths query the sector size from the volume and keep it in the record.
 */
#include "encryption/trailer/VmFileMetadata.h"

#include "encryption/base/VmHResult.h"
#include "encryption/base/VmKeyId.h"
#include "encryption/keys/VmKey.h"
#include "encryption/trailer/VmFileTrailerHeader.h"
#include "encryption/trailer/VmFileTrailerImage.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/trailer/VmUnitTranslator.h"
#include "platform/LittleEndian.h"
#include "platform/Volume.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The largest trailer any writer can make: 65535 entries of the largest
// size. A stored size beyond it (and the sector it is rounded to) is no
// trailer of ours.
constexpr std::uint64_t kMaxEntryBytes = 5 + CVmKeyId::kMaxSize + CVmFileAce::kMaxWrappedSize;
// kMaxEntryBytes is 5 + 68 + 2048 = 2121, so the bound is 36 + 65535 × 2121 = 138999771 bytes,
// which fits the 32-bit stored trailer size.
constexpr std::uint64_t kMaxTrailerContent = VmFileTrailerHeader::kSize + 0xFFFFull * kMaxEntryBytes;

// The volume's sector size. The data area is translated in 512-byte units
// and the trailer stores the size in 16 bits: other sizes are refused.
HRESULT QuerySectorSize(const std::string& path, DWORD& sectorSize)
{
    const DWORD bytes = vmplat::GetSectorSizeForPath(path);
    // For example, 4096 passes, 520 fails as no multiple of 512, and 65536 fails as too large for
    // 16 bits. A result of 0 counts as a failed query.
    if (bytes == 0 || bytes % CVmFileMetadata::kUnitSize != 0 || bytes > 0xFFFF) return kVmNotSupported;
    sectorSize = bytes;
    return S_OK;
}

// Orders entries by kind, then by key id, for AcesMatchKeys.
bool EntryLess(const std::unique_ptr<CVmFileAce>& a, const std::unique_ptr<CVmFileAce>& b)
{
    if (a->GetKind() != b->GetKind()) return a->GetKind() < b->GetKind();
    return a->GetKeyId() < b->GetKeyId();
}

}  // namespace

LONGLONG VmRoundUp(LONGLONG value, LONGLONG multiple)
{
    // For example, VmRoundUp(1000, 512) has rest 488 and gives 1024, while an exact multiple comes
    // back unchanged.
    const LONGLONG rest = value % multiple;
    return rest == 0 ? value : value + (multiple - rest);
}

CVmFileMetadata::~CVmFileMetadata() = default;

void CVmFileMetadata::SetPlain(LONGLONG fileSize)
{
    m_plainSize = fileSize;
    m_dataSize = 0;
}

HRESULT CVmFileMetadata::ReadFromFile(const CVmTranslationFile& file, const std::string& path)
{
    // Starting empty means a plain result or an early failure keeps no entries from an earlier
    // read.
    ClearAces();
    m_hasTrailer = false;
    HRESULT hr = QuerySectorSize(path, m_sectorSize);
    if (FAILED(hr)) return hr;
    const DWORD sector = m_sectorSize;

    LONGLONG fileSize = 0;
    hr = file.GetSize(fileSize);
    if (FAILED(hr)) return hr;
    // Such a file is plain: the data area is 0 and the plain size is the whole file.
    if (fileSize == 0 || fileSize % sector != 0) {
        SetPlain(fileSize);
        return S_OK;
    }

    std::unique_ptr<BYTE[]> headerSector(new (std::nothrow) BYTE[sector]);
    if (!headerSector) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    hr = file.ReadExactlyAt(fileSize - sector, headerSector.get(), sector);
    if (FAILED(hr)) return hr;
    if (!VmFileTrailerHeader::HasMagic(headerSector.get())) {
        SetPlain(fileSize);
        return S_OK;
    }

    VmFileTrailerHeader header;
    header.Read(headerSector.get());
    // Only formats 0 and 1 pass, so CreateAce below returns an entry.
    if (header.entryFormat > kEntryFormatV1) return kVmNotSupported;
    if (header.sectorSize != sector) return VM_E_SECTOR_SIZE;
    m_entryFormat = header.entryFormat;
    if (header.algorithm != CVmUnitTranslator::kAlgorithmAes256 &&
        header.algorithm != CVmUnitTranslator::kAlgorithm3Des)
        return kVmNotSupported;
    // For headers of version 0 the unit size field is ignored and the record keeps 512.
    if (header.version >= 1) {
        if (header.unitSize != kUnitSize) return kVmNotSupported;
        m_unitSize = header.unitSize;
    }

    // The stored sizes must describe this file: a trailer of whole sectors
    // inside it, a plain size inside the data area before it, and the entry
    // count inside the trailer.
    const DWORD trailerSize = header.trailerSize;
    // For example, with S = 4096, a trailer of 8192 in a 20480-byte file passes and leaves a data
    // area of 12288.
    if (trailerSize < sector || trailerSize % sector != 0 || trailerSize > fileSize ||
        trailerSize > kMaxTrailerContent + sector)
        return kVmNotSupported;
    const LONGLONG dataSize = fileSize - trailerSize;
    if (header.plainSize < 0 || header.plainSize > dataSize) return kVmNotSupported;
    // The 2-byte count must lie inside the trailer.
    if (static_cast<DWORD>(header.countOffset) + 2 > trailerSize) return kVmNotSupported;

    std::unique_ptr<BYTE[]> trailer(new (std::nothrow) BYTE[trailerSize]);
    if (!trailer) return HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY);
    // Reassembles the trailer in logical order: the header sector already read, then the body
    // stored just before it at dataSize.
    std::memcpy(trailer.get(), headerSector.get(), sector);
    hr = file.ReadExactlyAt(dataSize, trailer.get() + sector, trailerSize - sector);
    if (FAILED(hr)) return hr;

    // These fields are set before the entries are parsed, so a failing entry leaves them set along
    // with the entries read before it.
    m_algorithm = header.algorithm;
    m_plainSize = header.plainSize;
    m_dataSize = dataSize;
    m_hasTrailer = true;

    const WORD count = vmplat::ReadLe<WORD>(trailer.get() + header.countOffset);
    std::size_t position = static_cast<std::size_t>(header.countOffset) + 2;
    for (WORD i = 0; i < count; ++i) {
        std::unique_ptr<CVmFileAce> entry = CreateAce();
        if (!entry) return kVmNotSupported;
        std::size_t consumed = 0;
        // Each Parse is bounded by the bytes left, so position never passes trailerSize.
        hr = entry->Parse(trailer.get() + position, trailerSize - position, consumed);
        if (FAILED(hr)) return hr;
        position += consumed;
        m_entries.push_back(std::move(entry));
    }
    return S_OK;
}

DWORD CVmFileMetadata::GetTrailerSize() const
{
    std::uint64_t size = VmFileTrailerHeader::kSize;
    // The 5 bytes are the kind and two length words. For example, one entry with an 8-byte id and
    // 256 wrapped bytes gives 36 + 269 = 305, rounded to 512.
    for (const auto& entry : m_entries) size += 5u + entry->GetKeyId().GetSize() + entry->GetWrappedSize();
    // Before any sector size is known, the size stays unrounded.
    if (m_sectorSize != 0) size = static_cast<std::uint64_t>(VmRoundUp(static_cast<LONGLONG>(size), m_sectorSize));
    return static_cast<DWORD>(size);
}

HRESULT CVmFileMetadata::PrepareTrailer(const std::string& path, CVmFileTrailerImage& image)
{
    // A record with no key-bearing kinds is written back as plain, by only cutting the file to the
    // plain size.
    if ((GetVaultionState() & VAULTION_TYPE_NONE) != 0) {
        image.SetCutOnly(m_plainSize);
        return S_OK;
    }

    HRESULT hr = QuerySectorSize(path, m_sectorSize);
    if (FAILED(hr)) return hr;
    // The count must fit the header's 16-bit field.
    if (m_entries.size() > 0xFFFF || m_plainSize < 0) return kVmNotSupported;
    // The header's format must describe every entry after it.
    const bool withKeyId = m_entryFormat == kEntryFormatV1;
    if (m_entryFormat > kEntryFormatV1) return kVmNotSupported;
    for (const auto& entry : m_entries) {
        // An entry of the other layout would serialize bytes that the header's format does not
        // describe.
        if (entry->HasKeyId() != withKeyId) return E_FAIL;
    }

    const DWORD trailerSize = GetTrailerSize();
    // The buffer is zero-filled, so the bytes after the last entry up to the sector boundary are
    // the zero fill.
    std::vector<BYTE> trailer(trailerSize, 0);
    std::size_t position = VmFileTrailerHeader::kSize;
    for (const auto& entry : m_entries) {
        std::size_t written = 0;
        hr = entry->Serialize(trailer.data() + position, written);
        if (FAILED(hr)) return hr;
        position += written;
    }

    VmFileTrailerHeader header;
    header.entryFormat = m_entryFormat;
    header.trailerSize = trailerSize;
    header.plainSize = m_plainSize;
    header.algorithm = m_algorithm;
    header.sectorSize = static_cast<WORD>(m_sectorSize);
    header.unitSize = static_cast<WORD>(m_unitSize);
    // The header fills the first 36 bytes, which the entry loop left free.
    header.Write(trailer.data(), static_cast<WORD>(m_entries.size()));

    // The trailer goes after the plain size rounded to whole sectors; for example, 1000 on
    // 512-byte sectors gives 1024.
    m_dataSize = VmRoundUp(m_plainSize, m_sectorSize);
    image.SetTrailer(m_dataSize, m_sectorSize, std::move(trailer));
    return S_OK;
}

HRESULT CVmFileMetadata::WriteToFile(CVmTranslationFile& file, const std::string& path)
{
    CVmFileTrailerImage image;
    const HRESULT hr = PrepareTrailer(path, image);
    if (FAILED(hr)) return hr;
    return image.WriteAll(file);
}

VaultionType CVmFileMetadata::GetVaultionState() const
{
    VaultionType state = 0;
    for (const auto& entry : m_entries) {
        VaultionType bit = 0;
        // The result is ignored, so a kind without a VaultionType leaves bit at 0 and adds
        // nothing.
        VmKeyKindToVaultionType(static_cast<VmKeyKind>(entry->GetKind()), bit);
        state |= bit;
    }
    return state == 0 ? VAULTION_TYPE_NONE : state;
}

HRESULT CVmFileMetadata::FindAce(BYTE kind, const CVmKeyId& keyId, CVmFileAce*& entry) const
{
    for (const auto& candidate : m_entries) {
        if (candidate->Matches(kind, keyId)) {
            entry = candidate.get();
            return S_OK;
        }
    }
    return VM_E_NOT_FOUND;
}

void CVmFileMetadata::AddAce(std::unique_ptr<CVmFileAce> entry)
{
    if (entry) m_entries.push_back(std::move(entry));
}

int CVmFileMetadata::KeepOnlyAce(const CVmFileAce* entry)
{
    // A pointer that is not in the list removes every entry, and 0 is returned.
    std::erase_if(m_entries, [entry](const std::unique_ptr<CVmFileAce>& e) { return e.get() != entry; });
    return static_cast<int>(m_entries.size());
}

void CVmFileMetadata::ClearAces() { m_entries.clear(); }

std::unique_ptr<CVmFileAce> CVmFileMetadata::CreateAce() const
{
    switch (m_entryFormat) {
    case kEntryFormatV0: return std::make_unique<CVmFileAceV0>();
    case kEntryFormatV1: return std::make_unique<CVmFileAceV1>();
    default: return nullptr;
    }
}

bool CVmFileMetadata::AcesMatchKeys(const std::vector<CVmKey*>& keys)
{
    // The entries are sorted before the size check, so they stay sorted even when false is
    // returned. Equal entries keep their earlier order.
    std::stable_sort(m_entries.begin(), m_entries.end(), EntryLess);
    if (keys.size() != m_entries.size()) return false;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const CVmKey* key = keys[i];
        // A null key, or a kind or id mismatch at any position, fails the whole match.
        if (key == nullptr || static_cast<DWORD>(key->GetKind()) != m_entries[i]->GetKind() ||
            !(key->GetKeyId() == m_entries[i]->GetKeyId()))
            return false;
    }
    return true;
}
