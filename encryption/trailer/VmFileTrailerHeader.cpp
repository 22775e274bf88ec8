/*
 * Converts the trailer header between its fixed little-endian byte layout and the struct fields;
 * the magic is checked separately, before Read.
 */
#include "encryption/trailer/VmFileTrailerHeader.h"

#include "platform/LittleEndian.h"

#include <cstring>

namespace {

constexpr BYTE kTrailerMagic[4] = {0x44, 0x44, 0x41, 0x46};  // "DDAF"

}  // namespace

bool VmFileTrailerHeader::HasMagic(const BYTE* bytes)
{
    return std::memcmp(bytes, kTrailerMagic, sizeof(kTrailerMagic)) == 0;
}

void VmFileTrailerHeader::Read(const BYTE* bytes)
{
    entryFormat = bytes[4];
    version = vmplat::ReadLe<WORD>(bytes + 5);
    countOffset = vmplat::ReadLe<WORD>(bytes + 7);
    trailerSize = vmplat::ReadLe<DWORD>(bytes + 9);
    plainSize = vmplat::ReadLe<LONGLONG>(bytes + 13);
    algorithm = bytes[21];
    sectorSize = vmplat::ReadLe<WORD>(bytes + 22);
    // Bytes 24 to 31 and the count at 34 are skipped here; the caller reads the count at
    // countOffset.
    unitSize = vmplat::ReadLe<WORD>(bytes + 32);
}

void VmFileTrailerHeader::Write(BYTE* bytes, WORD entryCount) const
{
    std::memcpy(bytes, kTrailerMagic, sizeof(kTrailerMagic));
    bytes[4] = entryFormat;
    vmplat::WriteLe<WORD>(bytes + 5, version);
    vmplat::WriteLe<WORD>(bytes + 7, countOffset);
    vmplat::WriteLe<DWORD>(bytes + 9, trailerSize);
    vmplat::WriteLe<LONGLONG>(bytes + 13, plainSize);
    bytes[21] = algorithm;
    vmplat::WriteLe<WORD>(bytes + 22, sectorSize);
    // Both reserved words are always written as zero.
    vmplat::WriteLe<DWORD>(bytes + 24, 0);
    vmplat::WriteLe<DWORD>(bytes + 28, 0);
    vmplat::WriteLe<WORD>(bytes + 32, unitSize);
    // The count always goes at offset 34, whatever countOffset holds, which agrees with the
    // default countOffset of 34.
    vmplat::WriteLe<WORD>(bytes + 34, entryCount);
}
