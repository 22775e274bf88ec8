// Conversions between the program's text forms. Narrow text is UTF-8, wide
// text (std::wstring) is UTF-32; bytes that are stored or sent as UTF-16 are
// converted explicitly to UTF-16LE. Invalid input is replaced by U+FFFD, so
// no conversion loses the rest of a text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmplat {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);

std::u16string WideToUtf16(std::wstring_view text);
std::wstring Utf16ToWide(std::u16string_view text);

// UTF-16 code units as little-endian bytes, surrogate pairs included.
std::vector<std::uint8_t> WideToUtf16LE(std::wstring_view text);
// Reads whole code units; an odd trailing byte is ignored.
std::wstring Utf16LEToWide(const std::uint8_t* bytes, std::size_t count);

// Windows code page 1252. Returns nothing when a character has no place in the
// code page (a password must never collapse to "?").
std::optional<std::string> WideToCp1252(std::wstring_view text);
std::wstring Cp1252ToWide(std::string_view bytes);

}  // namespace vmplat
