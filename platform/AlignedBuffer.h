// A heap block whose address suits unbuffered (O_DIRECT) transfers.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>

namespace vmplat {

// Unbuffered transfers need the buffer at an address (and, for the file's
// offsets and lengths, a size) aligned to the device's logical block; a page
// covers every block size the kernel uses.
inline constexpr std::size_t kDirectIoAlignment = 4096;

struct AlignedDelete {
    void operator()(BYTE* buffer) const;
};

using AlignedBuffer = std::unique_ptr<BYTE[], AlignedDelete>;

// Null when the memory cannot be had.
AlignedBuffer MakeAlignedBuffer(std::size_t size);

}  // namespace vmplat
