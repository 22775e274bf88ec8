// What the erase tests share: whole files read and written as bytes,
// content that no erase pass could leave behind, and the check for what a
// pass leaves.
#pragma once

#include "platform/WinTypes.h"

#include <algorithm>
#include <cstddef>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace erasetest {

using Bytes = std::vector<BYTE>;

inline Bytes ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteAll(const std::string& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Original(std::size_t size)
{
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(i * 7 + (i >> 8));
    return bytes;
}

// Every byte is `value`.
inline bool IsUniform(const Bytes& bytes, BYTE value)
{
    return std::all_of(bytes.begin(), bytes.end(), [value](BYTE b) { return b == value; });
}

}  // namespace erasetest
