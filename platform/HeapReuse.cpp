#include "platform/HeapReuse.h"

#include <climits>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace vmplat {

void KeepFreedHeapForReuse(std::size_t bytes)
{
#if defined(__GLIBC__)
    const int limit = bytes > static_cast<std::size_t>(INT_MAX) ? INT_MAX : static_cast<int>(bytes);
    // Both at once: setting either stops the library from moving them itself.
    mallopt(M_MMAP_THRESHOLD, limit);
    mallopt(M_TRIM_THRESHOLD, limit);
#else
    (void)bytes;
#endif
}

}  // namespace vmplat
