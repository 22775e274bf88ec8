/*
 * Checks conversions between UTF-8 narrow text, wide text and counted UTF-16 strings, including
 * surrogate pairs. It also covers null inputs that fail without touching the output, a null source
 * that clears it, and wide text written into a narrow stream.
 */
#include "ZiVir/rtl/text/GoTextConvert.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

constexpr HRESULT kInvalidParameter = HRESULT_FROM_WIN32(ERROR_INVALID_PARAMETER);

TEST(GoTextConvert, NarrowAndWide)
{
    std::wstring wide = L"old";
    // The output starts as "old" to show that the result replaces it and is not appended to it.
    ASSERT_EQ(S_OK, AnsiToWide("Gr\xC3\xBC\xC3\x9F"
                               "e \xF0\x9F\x98\x80",
                               wide));
    EXPECT_EQ(L"Gr\u00FC\u00DFe \U0001F600", wide);

    std::string narrow = "old";
    ASSERT_EQ(S_OK, WideToAnsi(wide.c_str(), narrow));
    EXPECT_EQ(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80",
        narrow);

    // A null text fails and leaves the output alone.
    EXPECT_EQ(kInvalidParameter, AnsiToWide(nullptr, wide));
    EXPECT_EQ(L"Gr\u00FC\u00DFe \U0001F600", wide);
    EXPECT_EQ(kInvalidParameter, WideToAnsi(nullptr, narrow));
    EXPECT_EQ(
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80",
        narrow);
}

TEST(GoTextConvert, CountedStringsTakeLengthOverTerminator)
{
    char16_t characters[] = u"abcdef";
    UNICODE_STRING text;
    text.Length = 6;  // bytes: three characters, no terminator after them
    text.MaximumLength = sizeof characters;
    text.Buffer = characters;

    std::wstring wide;
    // Only Length bytes are read: 6 bytes are three char16_t, so the result stops at "abc" even
    // though the buffer goes on.
    EXPECT_EQ(S_OK, UnicodeStringToWide(text, wide));
    EXPECT_EQ(L"abc", wide);
    std::string narrow;
    EXPECT_EQ(S_OK, UnicodeStringToAnsi(text, narrow));
    EXPECT_EQ("abc", narrow);

    char16_t pair[] = {u'x', 0xD83D, 0xDE00};  // a surrogate pair
    text.Buffer = pair;
    text.Length = sizeof pair;
    // The two surrogates combine into one code point, which the narrow form writes as four UTF-8
    // bytes.
    EXPECT_EQ(S_OK, UnicodeStringToWide(text, wide));
    EXPECT_EQ(L"x\U0001F600", wide);
    EXPECT_EQ(S_OK, UnicodeStringToAnsi(text, narrow));
    EXPECT_EQ("x\xF0\x9F\x98\x80", narrow);

    // A default-constructed UNICODE_STRING converts to empty text and still succeeds.
    const UNICODE_STRING empty;
    EXPECT_EQ(S_OK, UnicodeStringToWide(empty, wide));
    EXPECT_EQ(L"", wide);
}

TEST(GoTextConvert, AssignWide)
{
    std::wstring out = L"old";
    EXPECT_EQ(S_OK, AssignWide(L"new", out));
    EXPECT_EQ(L"new", out);
    // Unlike AnsiToWide, a null source here succeeds and clears the output.
    EXPECT_EQ(S_OK, AssignWide(nullptr, out));
    EXPECT_EQ(L"", out);
}

TEST(GoTextConvert, WideTextIntoNarrowStream)
{
    std::ostringstream stream;
    const wchar_t* path = L"/media/stick/B\u00E4r.txt";
    const wchar_t* none = nullptr;
    // The wide path is written out as UTF-8, and a null wide pointer adds nothing to the stream.
    stream << "open " << path << none << " failed";
    EXPECT_EQ("open /media/stick/B\xC3\xA4r.txt failed", stream.str());
}

}  // namespace
