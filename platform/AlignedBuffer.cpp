#include "platform/AlignedBuffer.h"

#include <new>

namespace vmplat {

void AlignedDelete::operator()(BYTE* buffer) const
{
    ::operator delete[](buffer, std::align_val_t{kDirectIoAlignment});
}

AlignedBuffer MakeAlignedBuffer(std::size_t size)
{
    return AlignedBuffer(
        static_cast<BYTE*>(::operator new[](size, std::align_val_t{kDirectIoAlignment}, std::nothrow)));
}

}  // namespace vmplat
