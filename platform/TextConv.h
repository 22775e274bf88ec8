// Conversions between the program's text forms. Narrow text is UTF-8, wide
// text (std::wstring) is UTF-32; bytes that are stored or sent as UTF-16 are
// converted explicitly to UTF-16LE.
//
// File names on Linux are bytes, not always UTF-8, and a path that changes on
// its way through wide text names another file. So narrow text keeps every
// byte: each byte that is not part of a valid UTF-8 sequence becomes one code
// point U+DC80..U+DCFF (0xDC00 + the byte), which turns back into that byte
// on the way to narrow text, and which UTF-16 carries as the lone surrogate
// of the same value (as Windows names may hold them). Narrow text read as wide
// and written back is the same bytes. Other values that are no characters
// (other surrogates, beyond U+10FFFF) become U+FFFD.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vmplat {

std::wstring Utf8ToWide(std::string_view text);
std::string WideToUtf8(std::wstring_view text);
// The bytes of the character at `index` as Utf8ToWide reads it: a valid
// sequence's length, else 1 (a byte of its own); 0 at the end of the text.
std::size_t Utf8CharLength(std::string_view text, std::size_t index);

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
