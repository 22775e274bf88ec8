// A heap block whose address suits unbuffered (O_DIRECT) writes.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>

// Unbuffered writes need the buffer at an address aligned to the device's
// logical block; a page covers every block size the kernel uses.
inline constexpr std::size_t kBmBufferAlignment = 4096;

struct BmAlignedDelete {
    void operator()(BYTE* buffer) const;
};

using BmAlignedBuffer = std::unique_ptr<BYTE[], BmAlignedDelete>;

// Null when the memory cannot be had.
BmAlignedBuffer MakeBmAlignedBuffer(std::size_t size);
