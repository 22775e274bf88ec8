/*
 * Page-aligned byte blocks: allocated by the nothrow aligned array new, freed by the matching
 * aligned array delete.
 */
#include "encryption/erase/BmAlignedBuffer.h"

#include <new>

void BmAlignedDelete::operator()(BYTE* buffer) const
{
    ::operator delete[](buffer, std::align_val_t{kBmBufferAlignment});
}

BmAlignedBuffer MakeBmAlignedBuffer(std::size_t size)
{
    return BmAlignedBuffer(
        static_cast<BYTE*>(::operator new[](size, std::align_val_t{kBmBufferAlignment}, std::nothrow)));
}
