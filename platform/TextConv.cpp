/*
 * Converts between UTF-8, UTF-32 wide text, UTF-16 and code page 1252. DecodeUtf8 and AppendUtf8
 * carry the byte-escape scheme: an undecodable byte becomes U+DC80..U+DCFF on the way in and the
 * same byte again on the way out. The UTF-16 conversions pass those code points through as lone
 * surrogates, so the bytes survive every hop. The little-endian helpers wrap the UTF-16 pair, and
 * the two 1252 conversions share one table of the high bytes.
 */
#include "platform/TextConv.h"

#include "platform/LittleEndian.h"

#include <array>

namespace vmplat {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte that is not part of valid UTF-8 becomes kEscapeBase + the byte.
constexpr char32_t kEscapeBase = 0xDC00;
constexpr char32_t kFirstEscape = 0xDC80;
constexpr char32_t kLastEscape = 0xDCFF;

bool IsValidScalar(char32_t c) { return c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF); }

bool IsEscapedByte(char32_t c) { return c >= kFirstEscape && c <= kLastEscape; }

void AppendUtf8(std::string& out, char32_t c)
{
    // Escaped bytes are checked first because they are surrogates, which the scalar test below
    // would turn into U+FFFD; e.g. U+DCE9 writes the single byte 0xE9.
    if (IsEscapedByte(c)) {
        out.push_back(static_cast<char>(c - kEscapeBase));
        return;
    }
    if (!IsValidScalar(c)) c = kReplacement;
    // Standard UTF-8 lengths by range: one byte below 0x80, two below 0x800, three below 0x10000,
    // else four; e.g. U+00E9 gives 0xC3 0xA9.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The character at `i` (within the text) and how many bytes it takes: a
// valid sequence, or one byte that is not part of one, escaped. Only that
// first byte is taken on failure: the bytes after it are read again, each as
// a character of its own or as the start of one.
std::size_t DecodeUtf8(std::string_view text, std::size_t i, char32_t& c)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    c = b0;
    if (b0 < 0x80) return 1;
    std::size_t extra = 0;
    char32_t min = 0;
    char32_t value = 0;
    // The lead byte sets how many continuation bytes follow and the smallest value that length may
    // encode. A continuation byte (0x80..0xBF) or 0xF8..0xFF leaves extra at 0, so it is escaped.
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        value = b0 & 0x1F;
        min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        value = b0 & 0x0F;
        min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        value = b0 & 0x07;
        min = 0x10000;
    }
    c = kEscapeBase + b0;
    for (std::size_t k = 1; k <= extra; ++k) {
        // A sequence cut short by the end of the text, or a following byte that is not 10xxxxxx,
        // escapes only the lead byte.
        if (i + k >= text.size()) return 1;
        const auto next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80) return 1;
        value = (value << 6) | (next & 0x3F);
    }
    // Rejects overlong forms (e.g. 0xC0 0x80 decodes to 0, below the minimum 0x80), encoded
    // surrogates and values past U+10FFFF.
    if (extra == 0 || value < min || !IsValidScalar(value)) return 1;
    c = value;
    return extra + 1;
}

// Code page 1252's bytes 0x80..0x9F; 0 marks the five unassigned ones.
constexpr std::array<char16_t, 32> kCp1252High = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                                  0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::wstring Utf8ToWide(std::string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t c = 0;
        i += DecodeUtf8(text, i, c);
        out.push_back(static_cast<wchar_t>(c));
    }
    return out;
}

std::size_t Utf8CharLength(std::string_view text, std::size_t index)
{
    char32_t c = 0;
    return index < text.size() ? DecodeUtf8(text, index, c) : 0;
}

std::string WideToUtf8(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each wide character is encoded on its own, so a surrogate pair held in wide text is not
    // joined. Its halves become U+FFFD unless they fall in the escape range.
    for (wchar_t w : text) AppendUtf8(out, static_cast<char32_t>(w));
    return out;
}

std::u16string WideToUtf16(std::wstring_view text)
{
    std::u16string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        char32_t c = static_cast<char32_t>(w);
        // Escape code points stay lone surrogates of the same value; other surrogates and values
        // past U+10FFFF become U+FFFD.
        if (!IsValidScalar(c) && !IsEscapedByte(c)) c = kReplacement;
        if (c < 0x10000) {
            out.push_back(static_cast<char16_t>(c));
        } else {
            // Values above U+FFFF split into a pair: U+1F600 less 0x10000 is 0xF600, giving 0xD83D
            // and 0xDE00.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        }
    }
    return out;
}

std::wstring Utf16ToWide(std::u16string_view text)
{
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t u = text[i];
        // A high surrogate followed by a low one joins into one code point, the inverse of
        // WideToUtf16's split.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            const char32_t c = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            out.push_back(static_cast<wchar_t>(c));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF && !IsEscapedByte(u)) {
            out.push_back(static_cast<wchar_t>(kReplacement));
        } else {
            out.push_back(static_cast<wchar_t>(u));
        }
    }
    return out;
}

std::vector<std::uint8_t> WideToUtf16LE(std::wstring_view text)
{
    const std::u16string units = WideToUtf16(text);
    std::vector<std::uint8_t> out(units.size() * 2);
    for (std::size_t i = 0; i < units.size(); ++i) WriteLe<char16_t>(out.data() + 2 * i, units[i]);
    return out;
}

std::wstring Utf16LEToWide(const std::uint8_t* bytes, std::size_t count)
{
    std::u16string units;
    units.reserve(count / 2);
    // The i + 1 bound stops before an odd trailing byte, so a count of 5 reads two units.
    for (std::size_t i = 0; i + 1 < count; i += 2) units.push_back(ReadLe<char16_t>(bytes + i));
    return Utf16ToWide(units);
}

std::optional<std::string> WideToCp1252(std::wstring_view text)
{
    std::string out;
    out.reserve(text.size());
    for (wchar_t w : text) {
        const auto c = static_cast<char32_t>(w);
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        // The five unassigned bytes stand for the C1 controls of the same
        // value (as Cp1252ToWide reads them), so every byte survives a round trip.
        if (c >= 0x80 && c <= 0x9F && kCp1252High[c - 0x80] == 0) {
            out.push_back(static_cast<char>(c));
            continue;
        }
        bool found = false;
        // Other characters are searched among the 32 high entries; e.g. U+20AC is entry 0 and
        // writes 0x80.
        for (std::size_t k = 0; k < kCp1252High.size(); ++k) {
            if (kCp1252High[k] != 0 && kCp1252High[k] == c) {
                out.push_back(static_cast<char>(0x80 + k));
                found = true;
                break;
            }
        }
        if (!found) return std::nullopt;
    }
    return out;
}

std::wstring Cp1252ToWide(std::string_view bytes)
{
    std::wstring out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        if (b >= 0x80 && b <= 0x9F) {
            const char16_t u = kCp1252High[b - 0x80];
            // Unassigned bytes map to the C1 control of the same value, as Windows does.
            out.push_back(static_cast<wchar_t>(u != 0 ? u : b));
        } else {
            out.push_back(static_cast<wchar_t>(b));
        }
    }
    return out;
}

}  // namespace vmplat
