// How much freed heap memory the process keeps for its next allocations.
#pragma once

#include <cstddef>

namespace vmplat {

// Blocks up to `bytes` come from the heap and stay with it when freed, up to
// `bytes` of free memory at its end, instead of going back to the system at
// once. A program that builds and drops large buffers over and over (a
// document of a few hundred KB per request) otherwise has every page of
// them zero-filled and mapped again, which costs more than the work on the
// bytes. Where the C library cannot be told, nothing changes.
void KeepFreedHeapForReuse(std::size_t bytes);

}  // namespace vmplat
