/*
 * Wraps zlib's crc32 and crc32_combine64 so that sizes wider than zlib's uInt can be summed.
 */
#include "encryption/base/VmCrc32.h"

#include <algorithm>

#include <zlib.h>

DWORD VmCrc32(DWORD crc, const BYTE* data, std::size_t size)
{
    while (size > 0) {
        // Chunks of at most 2^30 bytes keep each count within uInt; for example, 3 GiB takes three
        // calls.
        const auto part = static_cast<uInt>(std::min<std::size_t>(size, 1u << 30));
        crc = static_cast<DWORD>(::crc32(crc, data, part));
        data += part;
        size -= part;
    }
    return crc;
}

DWORD VmCrc32Combine(DWORD first, DWORD second, std::size_t secondSize)
{
    return static_cast<DWORD>(::crc32_combine64(first, second, static_cast<z_off64_t>(secondSize)));
}
