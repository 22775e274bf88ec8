// covers GoString and its printf-style formatting (GoFormat)
#include "ZiVir/rtl/text/GoString.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>

namespace {

TEST(GoStringFormat, NarrowTable)
{
    const std::int64_t big = 0x123456789ALL;
    const wchar_t* wide = L"W\u00FCrfel";
    const char* nullText = nullptr;
    struct Case {
        std::string expected;
        CGoString actual;
    };
    const Case cases[] = {
        {"(null)", CGoString().Format("%s", nullText)},
        {"[   ab]", CGoString().Format("[%5.2s]", "abcdef")},
        {"[ab   ]", CGoString().Format("[%-5.2s]", "abcdef")},
        {"78187493530 tail", CGoString().Format("%I64d %s", big, "tail")},
        {"ffffffff/4294967295", CGoString().Format("%lx/%lu", 0xFFFFFFFFu, 0xFFFFFFFFu)},
        {"W\xC3\xBCrfel", CGoString().Format("%S", wide)},
        {"W\xC3\xBCrfel", CGoString().Format("%ls", wide)},
        {"x=Y", CGoString().Format("x=%C", L'Y')},
        {"100%", CGoString().Format("%d%%", 100)},
        {"0x0000002A", CGoString().Format("0x%08X", 42u)},
        {"  2.50", CGoString().Format("%6.2f", 2.5)},
        {"*  7*", CGoString().Format("*%*d*", 3, 7)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(GoStringFormat, WideTable)
{
    const std::int64_t big = -5;
    const char* narrow =
        "Gr\xC3\xBC\xC3\x9F"
        "e";
    const wchar_t* nullText = nullptr;
    struct Case {
        std::wstring expected;
        CGoWString actual;
    };
    const Case cases[] = {
        {L"(null)", CGoWString().Format(L"%s", nullText)},
        {L"[   ab]", CGoWString().Format(L"[%5.2s]", L"abcdef")},
        {L"-5 tail", CGoWString().Format(L"%I64d %s", big, L"tail")},
        {L"Gr\u00FC\u00DFe", CGoWString().Format(L"%S", narrow)},
        {L"Gr\u00FC\u00DFe", CGoWString().Format(L"%hs", narrow)},
        {L"\U0001F600!", CGoWString().Format(L"%s!", L"\U0001F600")},
        {L"c=Q", CGoWString().Format(L"c=%c", L'Q')},
        {L"n=C", CGoWString().Format(L"n=%C", 'C')},
        {L"7fffffff", CGoWString().Format(L"%x", 0x7FFFFFFF)},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, c.actual);
}

TEST(GoStringFormat, OwnTextAsArgumentAndLongResults)
{
    CGoString s = "old";
    // s.c_str() points into s, which Format overwrites. "new(old)" shows that the argument is read
    // before s changes.
    s.Format("new(%s)", s.c_str());
    EXPECT_EQ("new(old)", s);

    CGoWString w = L"old";
    w.Format(L"new(%s)", w.c_str());
    EXPECT_EQ(L"new(old)", w);

    // Far longer than any estimate made from the format alone.
    const std::string longText(100000, 'x');
    // 100000 characters plus the two brackets gives 100002.
    EXPECT_EQ(100002u, CGoString().Format("<%s>", longText.c_str()).size());
    const std::wstring longWide(100000, L'y');
    EXPECT_EQ(100002u, CGoWString().Format(L"<%s>", longWide.c_str()).size());
}

TEST(GoStringConversion, KeepsWholeText)
{
    CGoString narrow;
    // Assigning wide text converts it to UTF-8, including the character outside the BMP, which
    // takes 4 bytes: F0 9F 98 80.
    narrow = std::wstring(L"\u00E4\u00F6\u00FC\u20AC\U0001F600");
    EXPECT_EQ("\xC3\xA4\xC3\xB6\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80", narrow);

    CGoWString wide;
    wide = std::string(narrow);
    EXPECT_EQ(L"\u00E4\u00F6\u00FC\u20AC\U0001F600", wide);

    narrow = std::wstring();
    EXPECT_TRUE(narrow.empty());
    narrow = L"abc";
    EXPECT_EQ("abc", narrow);
    // Assign with a count converts only that many source characters: 3 gives "abc" and 2 gives
    // "ab".
    wide.Assign("abcdef", 3);
    EXPECT_EQ(L"abc", wide);
    narrow.Assign(L"abcdef", 2);
    EXPECT_EQ("ab", narrow);
}

TEST(GoStringTrim, BothWidths)
{
    CGoString s = " \t a b \n";
    // TrimLeft removes the leading space and tab. TrimRight removes the trailing newline and
    // space.
    EXPECT_EQ("a b \n", CGoString(s).TrimLeft());
    EXPECT_EQ(" \t a b", CGoString(s).TrimRight());
    EXPECT_EQ("a b", s.Trim());
    CGoString blanks = "   ";
    EXPECT_EQ("", blanks.Trim());
    CGoString umlaut = "\xC3\xA4 ";  // high bytes are never blanks
    EXPECT_EQ("\xC3\xA4", umlaut.Trim());

    CGoWString w = L"\t x \n";
    EXPECT_EQ(L"x", w.Trim());
}

TEST(GoStringBuffer, ReleaseRemeasures)
{
    CGoString s;
    // GetBuffer(10) gives writable room for 10 characters. ReleaseBuffer sets the length from the
    // first NUL, which is 3.
    char* buffer = s.GetBuffer(10);
    buffer[0] = 'a';
    buffer[1] = 'b';
    buffer[2] = 'c';
    buffer[3] = '\0';
    s.ReleaseBuffer();
    EXPECT_EQ("abc", s);

    CGoWString w = L"keep";
    // Releasing without writing anything keeps the text as it was.
    w.GetBuffer(20);
    w.ReleaseBuffer();
    EXPECT_EQ(L"keep", w);
}

TEST(GoStringStream, WideIntoNarrowStream)
{
    std::ostringstream os;
    // Width and fill apply to the converted output. "été" is 5 UTF-8 bytes, so a width of 6 adds a
    // single '.'.
    os.width(6);
    os.fill('.');
    os << CGoWString(L"\u00E9t\u00E9");
    EXPECT_EQ(".\xC3\xA9t\xC3\xA9", os.str());
}

}  // namespace
