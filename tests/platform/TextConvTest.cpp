#include "platform/TextConv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

using vmplat::Cp1252ToWide;
using vmplat::Utf16LEToWide;
using vmplat::Utf16ToWide;
using vmplat::Utf8ToWide;
using vmplat::WideToCp1252;
using vmplat::WideToUtf16;
using vmplat::WideToUtf16LE;
using vmplat::WideToUtf8;

struct Cp1252Case {
    std::wstring wide;
    std::string bytes;
};

TEST(TextConvTest, Cp1252ConvertsLatinLettersAndHighRangeBothWays)
{
    const Cp1252Case cases[] = {
        {L"Passwort", "Passwort"},
        {L"\u00E4\u00F6\u00FC\u00DF\u00C9\u00F1\u00FF", "\xE4\xF6\xFC\xDF\xC9\xF1\xFF"},  // äöüßÉñÿ
        {L"\u00A0\u00A3\u00BF", "\xA0\xA3\xBF"},
        // 0x80..0x9F hold letters and signs that Latin-1 puts elsewhere.
        {L"\u20AC", "\x80"},
        {L"\u201A\u0192\u201E\u2026", "\x82\x83\x84\x85"},
        {L"\u0160\u0152\u017D", "\x8A\x8C\x8E"},
        {L"\u2018\u2019\u201C\u201D\u2022\u2013\u2014", "\x91\x92\x93\x94\x95\x96\x97"},
        {L"\u2122\u0161\u0153\u017E\u0178", "\x99\x9A\x9C\x9E\x9F"},
        {L"", ""},
    };
    for (const Cp1252Case& c : cases) {
        const auto bytes = WideToCp1252(c.wide);
        ASSERT_TRUE(bytes.has_value()) << WideToUtf8(c.wide);
        EXPECT_EQ(*bytes, c.bytes) << WideToUtf8(c.wide);
        EXPECT_EQ(Cp1252ToWide(c.bytes), c.wide) << WideToUtf8(c.wide);
    }
}

TEST(TextConvTest, Cp1252RefusesCharactersOutsideTheCodePage)
{
    // One stray character refuses the whole text: a password must never
    // collapse to "?" and so share its key with other passwords.
    for (const std::wstring& text :
         {std::wstring(L"pa\u0436ss"),                                 // Cyrillic zhe
          std::wstring(L"\u0100"),                                     // Latin A with macron
          std::wstring(L"\u4E2D"),                                     // CJK
          std::wstring(L"x\U0001F600"),                                // outside the BMP
          std::wstring(1, static_cast<wchar_t>(0x0192 + 0x10000))}) {  // low 16 bits are a code-page letter
        EXPECT_FALSE(WideToCp1252(text).has_value()) << WideToUtf8(text);
    }
}

TEST(TextConvTest, EveryCp1252ByteSurvivesRoundTrip)
{
    for (int b = 0; b < 256; ++b) {
        const std::string byte(1, static_cast<char>(b));
        const auto back = WideToCp1252(Cp1252ToWide(byte));
        ASSERT_TRUE(back.has_value()) << b;
        EXPECT_EQ(*back, byte) << b;
    }
}

struct Utf8Case {
    std::string utf8;
    std::wstring wide;
};

TEST(TextConvTest, Utf8ConvertsOneToFourByteSequencesBothWays)
{
    const Utf8Case cases[] = {
        {"abc", L"abc"},
        {"\xC3\xA4", L"\u00E4"},              // 2 bytes
        {"\xD0\x96", L"\u0416"},              // 2 bytes, Cyrillic
        {"\xE2\x82\xAC", L"\u20AC"},          // 3 bytes
        {"\xEF\xBF\xBD", L"\uFFFD"},          // 3 bytes, the replacement character itself
        {"\xF0\x9F\x98\x80", L"\U0001F600"},  // 4 bytes
        {"\xF4\x8F\xBF\xBF", L"\U0010FFFF"},  // highest scalar value
        {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << c.utf8;
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << c.utf8;
    }
}

// File names are bytes: a byte outside valid UTF-8 becomes one code point
// of its own, U+DC00 + the byte, and comes back as the same byte.
TEST(TextConvTest, BytesOutsideUtf8BecomeOneEscapeEachAndComeBack)
{
    const Utf8Case cases[] = {
        {"bad\xFF.bin", L"bad\xDCFF.bin"},
        {"a\x80z", L"a\xDC80z"},                            // stray continuation byte
        {"a\xC3z", L"a\xDCC3z"},                            // truncated, next byte kept
        {"a\xE2\x82", L"a\xDCE2\xDC82"},                    // truncated at the end
        {"\xC0\xAF", L"\xDCC0\xDCAF"},                      // overlong "/"
        {"\xE0\x80\xAF", L"\xDCE0\xDC80\xDCAF"},            // overlong, 3 bytes
        {"\xED\xB2\x80", L"\xDCED\xDCB2\xDC80"},            // U+DC80 itself, encoded: not UTF-8
        {"\xF4\x90\x80\x80", L"\xDCF4\xDC90\xDC80\xDC80"},  // above U+10FFFF
        {"\xFF\xFEx", L"\xDCFF\xDCFEx"},                    // bytes no sequence starts with
        {"\xC3\xC3\xA9", L"\xDCC3\u00E9"},                  // a sequence starts right after the bad byte
        {"\xF0\x9F\x98"
         "A",
         L"\xDCF0\xDC9F\xDC98"
         L"A"},  // 4-byte sequence cut short
    };
    for (const Utf8Case& c : cases) {
        EXPECT_EQ(Utf8ToWide(c.utf8), c.wide) << ::testing::PrintToString(c.utf8);
        EXPECT_EQ(WideToUtf8(c.wide), c.utf8) << ::testing::PrintToString(c.utf8);
    }
}

// Every text of one or two bytes, and every byte in the middle of a valid
// character, reads as wide text and writes back as the same bytes.
TEST(TextConvTest, EveryShortByteTextSurvivesTheWayThroughWideText)
{
    for (int first = 0; first < 256; ++first) {
        for (int second = -1; second < 256; ++second) {
            std::string bytes(1, static_cast<char>(first));
            if (second >= 0) bytes.push_back(static_cast<char>(second));
            ASSERT_EQ(WideToUtf8(Utf8ToWide(bytes)), bytes) << ::testing::PrintToString(bytes);
        }
    }
    for (int b = 0; b < 256; ++b) {
        const std::string bytes = std::string("\xE2\x82") + static_cast<char>(b) + "\xF0\x9F\x98\x80";
        ASSERT_EQ(WideToUtf8(Utf8ToWide(bytes)), bytes) << b;
    }
}

// UTF-16 carries an escaped byte as the lone surrogate of the same value, so
// a name stored as UTF-16 (an XML wide value, a registry string) keeps its
// bytes; any other lone surrogate still reads as U+FFFD.
TEST(TextConvTest, Utf16CarriesEscapedBytesAsLoneSurrogates)
{
    const std::string name = "/media/stick/bad\xFF\xC3.bin";
    const std::wstring wide = Utf8ToWide(name);
    const std::u16string units = WideToUtf16(wide);
    EXPECT_EQ(units.substr(16, 2), (std::u16string{static_cast<char16_t>(0xDCFF), static_cast<char16_t>(0xDCC3)}));
    EXPECT_EQ(Utf16ToWide(units), wide);
    const std::vector<std::uint8_t> le = WideToUtf16LE(wide);
    EXPECT_EQ(WideToUtf8(Utf16LEToWide(le.data(), le.size())), name);

    EXPECT_EQ(Utf16ToWide(std::u16string{static_cast<char16_t>(0xDC7F), static_cast<char16_t>(0xDD00)}),
              L"\uFFFD\uFFFD");
}

TEST(TextConvTest, WideValuesThatAreNoCharactersBecomeReplacement)
{
    const std::wstring bad{static_cast<wchar_t>(0xD800), static_cast<wchar_t>(0x110000), static_cast<wchar_t>(-1)};
    EXPECT_EQ(WideToUtf8(bad), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
    EXPECT_EQ(WideToUtf16(bad), std::u16string(3, u'\uFFFD'));
}

TEST(TextConvTest, Utf16LEWritesSurrogatePairsLittleEndian)
{
    const std::wstring text = L"A\u00E4\u20AC\U0001F600";
    const std::vector<std::uint8_t> expected = {0x41, 0x00, 0xE4, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(WideToUtf16LE(text), expected);
    EXPECT_EQ(WideToUtf16(text), std::u16string(u"A\u00E4\u20AC\U0001F600"));
    EXPECT_EQ(Utf16LEToWide(expected.data(), expected.size()), text);
    EXPECT_EQ(Utf16ToWide(u"A\u00E4\u20AC\U0001F600"), text);
}

TEST(TextConvTest, Utf16ReadsLoneSurrogatesAndOddBytesSafely)
{
    EXPECT_EQ(Utf16ToWide(std::u16string{u'a', static_cast<char16_t>(0xD83D), u'b'}), L"a\uFFFDb");
    EXPECT_EQ(Utf16ToWide(std::u16string{static_cast<char16_t>(0xDE00), u'c'}), L"\uFFFDc");
    EXPECT_EQ(Utf16ToWide(std::u16string{u'd', static_cast<char16_t>(0xD83D)}), L"d\uFFFD");

    const std::uint8_t odd[] = {0x41, 0x00, 0x42};
    EXPECT_EQ(Utf16LEToWide(odd, sizeof odd), L"A");
    EXPECT_EQ(Utf16LEToWide(nullptr, 0), L"");
}

}  // namespace
