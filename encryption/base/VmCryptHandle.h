// Owners of CryptoAPI handles: a provider context released, or a key
// destroyed, when the holder lets go of it.
#pragma once

#include "platform/crypt/WinCrypt.h"

#include <utility>

template <typename Handle, BOOL (*Free)(Handle)>
class CVmCryptHandle {
public:
    CVmCryptHandle() = default;
    explicit CVmCryptHandle(Handle handle) : m_handle(handle) {}
    CVmCryptHandle(const CVmCryptHandle&) = delete;
    CVmCryptHandle& operator=(const CVmCryptHandle&) = delete;
    CVmCryptHandle(CVmCryptHandle&& other) noexcept : m_handle(std::exchange(other.m_handle, nullptr)) {}
    CVmCryptHandle& operator=(CVmCryptHandle&& other) noexcept
    {
        if (this != &other) Reset(std::exchange(other.m_handle, nullptr));
        return *this;
    }
    ~CVmCryptHandle() { Reset(); }

    Handle Get() const { return m_handle; }
    bool IsSet() const { return m_handle != nullptr; }
    explicit operator bool() const { return IsSet(); }

    // Frees the held handle and takes `handle` in its place.
    void Reset(Handle handle = nullptr)
    {
        if (m_handle != nullptr) Free(m_handle);
        m_handle = handle;
    }
    // Frees the held handle and gives the slot for a call to fill.
    Handle* Out()
    {
        Reset();
        return &m_handle;
    }
    Handle Detach() { return std::exchange(m_handle, nullptr); }

private:
    Handle m_handle = nullptr;
};

namespace vm_detail {
inline BOOL ReleaseCryptProv(HCRYPTPROV provider) { return CryptReleaseContext(provider, 0); }
}  // namespace vm_detail

using CVmCryptProvHandle = CVmCryptHandle<HCRYPTPROV, &vm_detail::ReleaseCryptProv>;
using CVmCryptKeyHandle = CVmCryptHandle<HCRYPTKEY, &CryptDestroyKey>;
