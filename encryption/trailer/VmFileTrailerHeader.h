// The header that begins an encrypted file's trailer, stored in the file's
// last sector. All numbers little-endian, no gaps:
//
//   0  magic "DDAF"         13  plain size (8)      24  reserved (4)
//   4  entry format (1)     21  algorithm (1)       28  reserved (4)
//   5  header version (2)   22  sector size (2)     32  unit size (2)
//   7  count offset (2)                             34  entry count (2)
//   9  trailer size (4)                             36  the entries
//
// The reader finds the entry count at the stored count offset; the writer
// always puts it at 34.
#pragma once

#include "platform/WinTypes.h"

struct VmFileTrailerHeader {
    static constexpr DWORD kSize = 36;  // up to the first entry
    static constexpr WORD kCountOffset = 34;
    static constexpr WORD kVersion = 2;

    BYTE entryFormat = 1;
    WORD version = kVersion;
    WORD countOffset = kCountOffset;
    DWORD trailerSize = 0;
    LONGLONG plainSize = 0;
    BYTE algorithm = 0;
    WORD sectorSize = 0;
    WORD unitSize = 0;

    // True when the bytes begin with the magic.
    static bool HasMagic(const BYTE* bytes);
    // Reads the fields from kSize bytes (the entry count is not read here).
    void Read(const BYTE* bytes);
    // Writes the magic and the fields, reserved words zero, and the count at
    // offset 34, into kSize bytes.
    void Write(BYTE* bytes, WORD entryCount) const;
};
