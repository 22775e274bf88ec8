// CVmFileMetadata: the trailer record of one file, read from the file's end,
// changed and written back within one operation of the translation engine.
//
// Layout of an encrypted file on a volume with sectors of S bytes:
//
//   [0, D)          data area: D = plain size rounded up to a multiple of S,
//                   encrypted in place in 512-byte units
//   [D, D+T-S)      trailer bytes S..T-1 (the body: the rest of the entries)
//   [D+T-S, D+T)    trailer bytes 0..S-1, which begin with the header
//
// The trailer (T bytes, a multiple of S) is the header, the access entries
// and zero fill; its first sector is stored last, so a reader finds the
// header in the file's last S bytes. A file of size 0, a size that is no
// multiple of S, or a last sector without the magic is plain.
#pragma once

#include "encryption/base/VaultionType.h"
#include "encryption/trailer/VmFileAce.h"
#include "platform/WinTypes.h"

#include <memory>
#include <string>
#include <vector>

class CVmFileTrailerImage;
class CVmKey;
class CVmKeyId;
class CVmTranslationFile;

// The value rounded up to a multiple (the data area's size is the plain size
// rounded up to whole sectors); value not negative, multiple positive.
LONGLONG VmRoundUp(LONGLONG value, LONGLONG multiple);

class CVmFileMetadata {
public:
    static constexpr DWORD kUnitSize = 512;
    static constexpr BYTE kEntryFormatV0 = 0;
    static constexpr BYTE kEntryFormatV1 = 1;

    CVmFileMetadata() = default;
    ~CVmFileMetadata();
    CVmFileMetadata(const CVmFileMetadata&) = delete;
    CVmFileMetadata& operator=(const CVmFileMetadata&) = delete;

    // Fills the record from the open file; the path names its volume. A
    // trailer this program cannot read gives HRESULT_FROM_WIN32(
    // ERROR_NOT_SUPPORTED) (unknown entry format, algorithm or unit size, or
    // sizes and offsets that do not fit the file), a stored sector size other
    // than the volume's VM_E_SECTOR_SIZE, an entry that does not parse its
    // code (entries parsed before it stay). Nothing is read outside the file's
    // trailer.
    HRESULT ReadFromFile(const CVmTranslationFile& file, const std::string& path);

    // Builds what WriteToFile writes, without touching the file: for a record
    // whose state has 0x01 the cut at the plain size, otherwise the trailer
    // for the volume's sector size, with the record's entry format in the
    // header (a format-0 record stays format 0). Sets the data size.
    HRESULT PrepareTrailer(const std::string& path, CVmFileTrailerImage& image);
    // PrepareTrailer, then the body, the header sector and the end of the file
    // in that order; every failure is returned, the end of the file's too.
    HRESULT WriteToFile(CVmTranslationFile& file, const std::string& path);

    // The VaultionType bits of the entries' kinds; 0x01 when that is 0.
    VaultionType GetVaultionState() const;

    // The first entry of that kind whose id matches (either empty, or equal);
    // VM_E_NOT_FOUND with `entry` untouched otherwise. The record keeps it.
    HRESULT FindAce(BYTE kind, const CVmKeyId& keyId, CVmFileAce*& entry) const;
    void AddAce(std::unique_ptr<CVmFileAce> entry);
    // Deletes every entry but this one; the number of entries left.
    int KeepOnlyAce(const CVmFileAce* entry);
    void ClearAces();
    // A new entry of the record's format; null for an unknown format.
    std::unique_ptr<CVmFileAce> CreateAce() const;
    // Sorts the entries by kind, then id, and tells whether they pair one to
    // one, in order, with the keys (sorted the same way by the caller): same
    // kind and same id at every position.
    bool AcesMatchKeys(const std::vector<CVmKey*>& keys);

    // True after a trailer was read from the file (whatever its entries).
    bool HasTrailer() const { return m_hasTrailer; }
    const std::vector<std::unique_ptr<CVmFileAce>>& GetAces() const { return m_entries; }
    int GetAceCount() const { return static_cast<int>(m_entries.size()); }

    LONGLONG GetPlainSize() const { return m_plainSize; }
    LONGLONG GetDataSize() const { return m_dataSize; }
    DWORD GetSectorSize() const { return m_sectorSize; }
    DWORD GetUnitSize() const { return m_unitSize; }
    BYTE GetEntryFormat() const { return m_entryFormat; }
    BYTE GetAlgorithm() const { return m_algorithm; }
    void SetAlgorithm(BYTE algorithm) { m_algorithm = algorithm; }

    // T for the current entries and sector size: 36 plus 5 + id length +
    // wrapped length per entry, rounded up to a multiple of the sector size.
    DWORD GetTrailerSize() const;

private:
    void SetPlain(LONGLONG fileSize);

    DWORD m_unitSize = kUnitSize;
    BYTE m_entryFormat = kEntryFormatV1;
    LONGLONG m_plainSize = 0;
    LONGLONG m_dataSize = 0;
    BYTE m_algorithm = 3;
    DWORD m_sectorSize = 0;
    bool m_hasTrailer = false;
    std::vector<std::unique_ptr<CVmFileAce>> m_entries;
};
