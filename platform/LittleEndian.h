// Numbers stored least significant byte first: the fields of encrypted-file
// trailers, translation journals, key identifiers and key transport entries,
// CryptoAPI key blobs and registry dwords. They are read and written byte by
// byte, so neither the host's byte order nor a field's alignment matters.
//
//     const DWORD size = vmplat::ReadLe<DWORD>(header + 9);
//     vmplat::WriteLe<WORD>(entry, idSize);
//
// The width is always named at the call, the writer's included (its value
// never decides it), so a field's size is visible where it is used.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace vmplat {

// The T held by the sizeof(T) bytes at p.
template <std::integral T>
constexpr T ReadLe(const std::uint8_t* p) noexcept
{
    using Bits = std::make_unsigned_t<T>;
    Bits value = 0;
    for (std::size_t i = 0; i < sizeof(T); ++i) value = static_cast<Bits>(value | static_cast<Bits>(p[i]) << (8 * i));
    return static_cast<T>(value);
}

// Stores value in the sizeof(T) bytes at p.
template <std::integral T>
constexpr void WriteLe(std::uint8_t* p, std::type_identity_t<T> value) noexcept
{
    const auto bits = static_cast<std::make_unsigned_t<T>>(value);
    for (std::size_t i = 0; i < sizeof(T); ++i) p[i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace vmplat
