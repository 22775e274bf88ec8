// CRC-32 (the zlib polynomial) over buffers of any size, and the sum of two
// pieces from the sums of each, so that pieces summed apart (in separate
// threads) give the sum of the whole.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>

// Continues `crc` (0 to start) over the bytes.
DWORD VmCrc32(DWORD crc, const BYTE* data, std::size_t size);
// The CRC-32 of a piece followed by a second piece of `secondSize` bytes.
DWORD VmCrc32Combine(DWORD first, DWORD second, std::size_t secondSize);
