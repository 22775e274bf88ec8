// A byte vector whose storage is wiped before it goes back to the heap, for
// key material and anything derived from it.
#pragma once

#include "platform/WinTypes.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace vmplat::crypt {

void WipeBytes(void* data, std::size_t size);

template <class T>
struct WipingAllocator {
    using value_type = T;
    WipingAllocator() = default;
    template <class U>
    WipingAllocator(const WipingAllocator<U>&) noexcept
    {}
    T* allocate(std::size_t n) { return std::allocator<T>{}.allocate(n); }
    void deallocate(T* p, std::size_t n) noexcept
    {
        WipeBytes(p, n * sizeof(T));
        std::allocator<T>{}.deallocate(p, n);
    }
    template <class U>
    bool operator==(const WipingAllocator<U>&) const noexcept
    {
        return true;
    }
};

using SecureBytes = std::vector<BYTE, WipingAllocator<BYTE>>;

}  // namespace vmplat::crypt
