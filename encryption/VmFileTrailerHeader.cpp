/*
 * Reads and writes the fixed header of the file trailer as little-endian fields at set byte
 * offsets, after a four-byte magic. Write fills every byte from 0 to 35, with bytes 24 to 31 set
 * to zero and the entry count at 34; Read takes the other fields back but not the count.
 */
#include "encryption/VmFileTrailerHeader.h"

#include <cstring>

namespace {

constexpr BYTE kMagic[4] = {0x44, 0x44, 0x41, 0x46};  // "DDAF"

template <typename T>
T ReadLe(const BYTE* p)
{
    std::uint64_t value = 0;
    // Byte i goes to bits 8i and up: bytes 34 12 give the WORD 0x1234.
    for (std::size_t i = 0; i < sizeof(T); ++i) value |= static_cast<std::uint64_t>(p[i]) << (8 * i);
    return static_cast<T>(value);
}

template <typename T>
void WriteLe(BYTE* p, T value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<BYTE>(bits >> (8 * i));
}

}  // namespace

// Only the first four bytes are compared, so the caller must supply at least that many.
bool VmFileTrailerHeader::HasMagic(const BYTE* bytes) { return std::memcmp(bytes, kMagic, sizeof(kMagic)) == 0; }

void VmFileTrailerHeader::Read(const BYTE* bytes)
{
    entryFormat = bytes[4];
    version = ReadLe<WORD>(bytes + 5);
    countOffset = ReadLe<WORD>(bytes + 7);
    trailerSize = ReadLe<DWORD>(bytes + 9);
    plainSize = ReadLe<LONGLONG>(bytes + 13);
    algorithm = bytes[21];
    sectorSize = ReadLe<WORD>(bytes + 22);
    unitSize = ReadLe<WORD>(bytes + 32);
}

void VmFileTrailerHeader::Write(BYTE* bytes, WORD entryCount) const
{
    std::memcpy(bytes, kMagic, sizeof(kMagic));
    bytes[4] = entryFormat;
    WriteLe<WORD>(bytes + 5, version);
    WriteLe<WORD>(bytes + 7, countOffset);
    WriteLe<DWORD>(bytes + 9, trailerSize);
    WriteLe<LONGLONG>(bytes + 13, plainSize);
    bytes[21] = algorithm;
    WriteLe<WORD>(bytes + 22, sectorSize);
    WriteLe<DWORD>(bytes + 24, 0);
    WriteLe<DWORD>(bytes + 28, 0);
    WriteLe<WORD>(bytes + 32, unitSize);
    WriteLe<WORD>(bytes + 34, entryCount);
}
