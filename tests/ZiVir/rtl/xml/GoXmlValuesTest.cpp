// covers GoXmlValues and GoBase64
#include "ZiVir/rtl/xml/GoXmlValues.h"

#include "ZiVir/rtl/xml/GoBase64.h"
#include "platform/TextConv.h"
#include "tests/ZiVir/rtl/xml/GoXmlTestLocale.h"
#include "tests/support/CountingGuid.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// Looks the child up by name and copies its text, so a child that is absent yields the marker
// "<missing>" and no null is dereferenced; every text check below goes through this.
std::string TextOf(CGoXmlTag& tag, const char* name)
{
    CGoXmlTag* element = tag.FindChild(name);
    return element ? element->Text().c_str() : "<missing>";
}

// Joins the names of the direct children in document order, each followed by ";", so a test can
// check both the names and their order in one string.
std::string ChildNames(const CGoXmlTag* tag)
{
    std::string names;
    for (const CGoXmlTag* child = tag->GetFirstChild(); child; child = child->GetNextSibling()) {
        names += std::string(child->Name().c_str()) + ";";
    }
    return names;
}

// Builds a test buffer that is not uniform: byte i is (i * 7 + i / 256) & 0xFF, so i = 1 gives 7
// and i = 256 gives 1793 & 0xFF = 1.
std::vector<BYTE> Pattern(size_t size)
{
    std::vector<BYTE> bytes(size);
    // The i / 256 term shifts each 256-byte block by one, so the blocks differ and an offset of
    // 256 in a round trip would show.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>((i * 7 + i / 256) & 0xFF);
    return bytes;
}

TEST(GoXmlValues, NumbersWrittenAndReadBack)
{
    CGoXmlTag tag("T");
    // Each write adds one child named after its value; the reads below find those children again
    // by name.
    ASSERT_TRUE(GoXmlWriteInt(&tag, "Int", -42));
    ASSERT_TRUE(GoXmlWriteUInt(&tag, "UInt", 0x80000000u));
    ASSERT_TRUE(GoXmlWriteLong(&tag, "Long", std::numeric_limits<LONG>::min()));
    ASSERT_TRUE(GoXmlWriteULong(&tag, "ULong", 0xFFFFFFFFu));
    ASSERT_TRUE(GoXmlWriteInt64(&tag, "Int64", std::numeric_limits<LONGLONG>::min()));
    ASSERT_TRUE(GoXmlWriteUInt64(&tag, "UInt64", std::numeric_limits<ULONGLONG>::max()));
    ASSERT_TRUE(GoXmlWriteDouble(&tag, "Double", 2.5));
    ASSERT_TRUE(GoXmlWriteDouble(&tag, "Negative", -0.125));
    ASSERT_TRUE(GoXmlWriteAddress(&tag, "Address", 0x80000000u));
    ASSERT_TRUE(GoXmlWriteAddress(&tag, "Small", 0x1234u));

    EXPECT_EQ("-42", TextOf(tag, "Int"));
    // Unsigned 32-bit values are written as signed decimal text: 0x80000000 becomes "-2147483648"
    // and 0xFFFFFFFF becomes "-1"; the reads further down give back the same bit pattern.
    EXPECT_EQ("-2147483648", TextOf(tag, "UInt"));
    EXPECT_EQ("-2147483648", TextOf(tag, "Long"));
    EXPECT_EQ("-1", TextOf(tag, "ULong"));
    EXPECT_EQ("-9223372036854775808", TextOf(tag, "Int64"));
    EXPECT_EQ("18446744073709551615", TextOf(tag, "UInt64"));
    EXPECT_EQ("2.500000", TextOf(tag, "Double"));
    EXPECT_EQ("-0.125000", TextOf(tag, "Negative"));
    // An address is written as 16 upper-case hex digits with its top bit extended: 0x80000000
    // gives FFFFFFFF80000000, while 0x1234 is only padded with zeros.
    EXPECT_EQ("FFFFFFFF80000000", TextOf(tag, "Address"));
    EXPECT_EQ("0000000000001234", TextOf(tag, "Small"));

    int i = 0;
    UINT u = 0;
    LONG l = 0;
    ULONG ul = 0;
    LONGLONG i64 = 0;
    ULONGLONG u64 = 0;
    double d = 0;
    DWORD address = 0;
    // The name is "int" but the child is "Int", so the lookup ignores case.
    EXPECT_TRUE(GoXmlReadInt(&tag, "int", &i, 7));
    EXPECT_EQ(-42, i);
    EXPECT_TRUE(GoXmlReadUInt(&tag, "UInt", &u, 7));
    EXPECT_EQ(0x80000000u, u);
    EXPECT_TRUE(GoXmlReadLong(&tag, "Long", &l, 7));
    EXPECT_EQ(std::numeric_limits<LONG>::min(), l);
    EXPECT_TRUE(GoXmlReadULong(&tag, "ULong", &ul, 7));
    EXPECT_EQ(0xFFFFFFFFu, ul);
    EXPECT_TRUE(GoXmlReadInt64(&tag, "Int64", &i64, 7));
    EXPECT_EQ(std::numeric_limits<LONGLONG>::min(), i64);
    EXPECT_TRUE(GoXmlReadUInt64(&tag, "UInt64", &u64, 7));
    EXPECT_EQ(std::numeric_limits<ULONGLONG>::max(), u64);
    EXPECT_TRUE(GoXmlReadDouble(&tag, "Double", &d, 7));
    EXPECT_EQ(2.5, d);
    EXPECT_TRUE(GoXmlReadAddress(&tag, "Address", &address, 7));
    EXPECT_EQ(0x80000000u, address);

    // Missing values keep the default.
    EXPECT_FALSE(GoXmlReadInt(&tag, "Nothing", &i, 99));
    EXPECT_EQ(99, i);
    // A null tag also fails and leaves the default in the output.
    EXPECT_FALSE(GoXmlReadDouble(nullptr, "Double", &d, 1.5));
    EXPECT_EQ(1.5, d);
}

TEST(GoXmlValues, NumberTextsAsTheCLibraryReadsThem)
{
    struct Case {
        const char* text;
        LONG asLong;
        ULONG asULong;
        double asDouble;
    };
    // Each row gives the text and the value that LONG, ULONG and double reads must give. Leading
    // space and trailing junk are ignored. "4294967295" read as LONG wraps to -1, "-1" read as
    // ULONG wraps to 0xFFFFFFFF, and an overflow clamps both integer reads to 0x7FFFFFFF. A comma
    // ends the number, and an exponent counts only for the double.
    const Case cases[] = {
        {" 42abc", 42, 42, 42.0},
        {"abc", 0, 0, 0.0},
        {"", 0, 0, 0.0},
        {"+7", 7, 7, 7.0},
        {"4294967295", -1, 0xFFFFFFFFu, 4294967295.0},
        {"-1", -1, 0xFFFFFFFFu, -1.0},
        {"99999999999999999999", 0x7FFFFFFF, 0x7FFFFFFFu, 1e20},
        {"2,5", 2, 2, 2.0},
        {"1e3", 1, 1, 1000.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CGoXmlTag tag("T");
        // The value is placed in the tag's own text, and the reads pass an empty or null name, so
        // they read that text and not a child.
        tag.Text().Assign(c.text);
        // The starting value 5 is no row's expected value, so a read that never stores anything
        // shows up as a failure.
        LONG l = 5;
        ULONG ul = 5;
        double d = 5;
        // The read succeeds even for "abc" and the empty text: any text parses, and unparsable
        // text gives 0.
        EXPECT_TRUE(GoXmlReadLong(&tag, "", &l, 0));
        EXPECT_TRUE(GoXmlReadULong(&tag, nullptr, &ul, 0));
        EXPECT_TRUE(GoXmlReadDouble(&tag, "", &d, 0));
        EXPECT_EQ(c.asLong, l);
        EXPECT_EQ(c.asULong, ul);
        EXPECT_EQ(c.asDouble, d);
    }
}

// Doubles keep "." whatever the process locale says.
TEST(GoXmlValues, DoubleIgnoresTheProcessLocale)
{
    // The test fails rather than skips when the locale is absent; the checks below would prove
    // nothing under the "C" locale.
    CGoXmlTestLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.IsActive());
    // These checks show that the C library really formats with a comma here, so the "." in the
    // written value comes from the writer and not from the locale.
    ASSERT_STREQ(",", std::localeconv()->decimal_point);
    char printed[32];
    std::snprintf(printed, sizeof(printed), "%f", 2.5);
    ASSERT_STREQ("2,500000", printed);  // the locale is really in force

    CGoXmlTag tag("T");
    ASSERT_TRUE(GoXmlWriteDouble(&tag, "D", 2.5));
    // Integers also carry no digit grouping under this locale.
    ASSERT_TRUE(GoXmlWriteInt(&tag, "I", 1234567));
    EXPECT_EQ("2.500000", TextOf(tag, "D"));
    EXPECT_EQ("1234567", TextOf(tag, "I"));
    double d = 0;
    EXPECT_TRUE(GoXmlReadDouble(&tag, "D", &d, 0));
    EXPECT_EQ(2.5, d);
    // The public parse helper also reads "." while a comma locale is in force.
    EXPECT_EQ(0.5, GoXmlParseDouble("0.5"));
}

TEST(GoXmlValues, BoolCharsAndStrings)
{
    CGoXmlTag tag("T");
    GoXmlWriteBool(&tag, "Yes", true);
    GoXmlWriteBool(&tag, "No", false);
    EXPECT_EQ("true", TextOf(tag, "Yes"));
    EXPECT_EQ("false", TextOf(tag, "No"));
    const struct {
        const char* text;
        bool value;
    } bools[] = {{"true", true}, {"TRUE", true}, {"True", true},   {"tRuE", true},
                 {"1", false},   {"yes", false}, {"true ", false}, {"", false}};
    // Only "true" in any mix of case reads as true; "1", "yes", a trailing space and the empty
    // text all read as false, and the read still reports success.
    for (const auto& c : bools) {
        CGoXmlTag element("B");
        element.Text().Assign(c.text);
        // Both the starting value and the default are the opposite of the expected result, so a
        // match proves the parsed value was stored.
        bool value = !c.value;
        EXPECT_TRUE(GoXmlReadBool(&element, "", &value, !c.value));
        EXPECT_EQ(c.value, value) << c.text;
    }

    GoXmlWriteChar(&tag, "C", 'x');
    GoXmlWriteUChar(&tag, "U", 0xE9);
    // A zero character is still written as a one-character text rather than an empty one, and it
    // reads back as '\0'.
    GoXmlWriteChar(&tag, "Z", '\0');
    char c = 0;
    unsigned char uc = 0;
    EXPECT_TRUE(GoXmlReadChar(&tag, "C", &c, '?'));
    EXPECT_EQ('x', c);
    EXPECT_TRUE(GoXmlReadUChar(&tag, "U", &uc, 0));
    EXPECT_EQ(0xE9, uc);
    EXPECT_EQ(1, tag.FindChild("Z")->Text().GetLength());
    EXPECT_TRUE(GoXmlReadChar(&tag, "Z", &c, '?'));
    EXPECT_EQ('\0', c);

    GoXmlWriteString(&tag, "S", "first");
    // Writing the same name twice adds a second child instead of replacing the first; the lookup
    // returns the first one.
    GoXmlWriteString(&tag, "S", "second");  // a second child, the first one wins
    // A null string still writes an element, with empty text; reading it succeeds and gives "",
    // not the default.
    GoXmlWriteString(&tag, "Null", nullptr);
    std::string s;
    EXPECT_TRUE(GoXmlReadString(&tag, "s", s, "d"));
    EXPECT_EQ("first", s);
    EXPECT_TRUE(GoXmlReadString(&tag, "Null", s, "d"));
    EXPECT_EQ("", s);
    EXPECT_FALSE(GoXmlReadString(&tag, "Missing", s, "dflt"));
    EXPECT_EQ("dflt", s);

    char buffer[4];
    // The buffer holds four bytes, so three characters and a terminator fit: "first" becomes
    // "fir". The default is cut the same way on a miss, so "defaults" becomes "def" and the call
    // returns false.
    EXPECT_TRUE(GoXmlReadCharBuffer(&tag, "S", buffer, sizeof(buffer), "ab"));
    EXPECT_STREQ("fir", buffer);
    EXPECT_FALSE(GoXmlReadCharBuffer(&tag, "Missing", buffer, sizeof(buffer), "defaults"));
    EXPECT_STREQ("def", buffer);

    // An empty name writes the tag's own text, replacing it.
    CGoXmlTag self("Self");
    self.Text().Assign("old");
    // An empty name targets the tag itself, so its text is replaced and no child is added.
    GoXmlWriteInt(&self, "", 5);
    EXPECT_STREQ("5", self.Text().c_str());
    EXPECT_EQ(nullptr, self.GetFirstChild());
}

TEST(GoXmlValues, WideTextTravelsAsUtf16)
{
    // The text mixes an ASCII letter, a character outside the BMP (a surrogate pair in UTF-16) and
    // a Latin-1 letter.
    const std::wstring text = L"A\U0001F600\u00E9";
    CGoXmlTag tag("T");
    // A wide value is stored as Base64 text and marked with the attribute CharSet="U".
    ASSERT_TRUE(GoXmlWriteWString(&tag, "W", text));
    // A null pointer writes nothing and reports failure.
    EXPECT_FALSE(GoXmlWriteWString(&tag, "Null", static_cast<const wchar_t*>(nullptr)));
    // An empty text is a value like any other.
    ASSERT_TRUE(GoXmlWriteWString(&tag, "Empty", std::wstring()));
    CGoXmlTag* element = tag.FindChild("W");
    std::string charset;
    EXPECT_TRUE(element->GetAttribute("CharSet", charset));
    EXPECT_EQ("U", charset);
    EXPECT_STREQ("QQA92ADe6QA=", element->Text().c_str());

    std::wstring wide;
    std::string narrow;
    EXPECT_TRUE(GoXmlReadWString(&tag, "W", wide, L""));
    EXPECT_EQ(text, wide);
    // A narrow read of a marked element decodes it and gives UTF-8: 1 byte for 'A', 4 bytes for
    // U+1F600 and 2 bytes for U+00E9.
    EXPECT_TRUE(GoXmlReadString(&tag, "W", narrow, ""));
    EXPECT_EQ("A\xF0\x9F\x98\x80\xC3\xA9", narrow);
    EXPECT_TRUE(GoXmlReadWString(&tag, "Empty", wide, L"default"));
    EXPECT_EQ(L"", wide);

    // Plain text is UTF-8; a lower-case marker is not the marker.
    GoXmlWriteString(&tag, "Plain", "\xC3\xA9t\xC3\xA9");
    EXPECT_TRUE(GoXmlReadWString(&tag, "Plain", wide, L""));
    EXPECT_EQ(L"\u00E9t\u00E9", wide);
    CGoXmlTag* lower = tag.AddChild("Lower");
    // The marker must be an upper-case "U"; a lower-case "u" is not the marker, so the Base64 text
    // is returned as it stands.
    lower->SetAttribute("CharSet", "u");
    lower->Text().Assign("QQA=");
    EXPECT_TRUE(GoXmlReadString(&tag, "Lower", narrow, ""));
    EXPECT_EQ("QQA=", narrow);

    // A value ends at its first zero unit; damaged Base64 reads as false.
    CGoXmlTag* zero = tag.AddChild("Zero");
    zero->SetAttribute("CharSet", "U");
    zero->Text().Assign("QQAAAEIA");  // A, 0, B
    // Decoding stops at the first zero code unit, so "A, 0, B" reads as "A" alone.
    EXPECT_TRUE(GoXmlReadWString(&tag, "Zero", wide, L""));
    EXPECT_EQ(L"A", wide);
    // '*' is outside the Base64 alphabet, so both the wide and the narrow reads fail and keep
    // their defaults.
    zero->Text().Assign("QQA*");
    EXPECT_FALSE(GoXmlReadWString(&tag, "Zero", wide, L"kept"));
    EXPECT_EQ(L"kept", wide);
    EXPECT_FALSE(GoXmlReadString(&tag, "Zero", narrow, "kept"));
    EXPECT_EQ("kept", narrow);
}

// A path whose name is not UTF-8 (file names are bytes) keeps every byte
// through a wide value: its UTF-16 carries each stray byte as one lone
// surrogate, read back as the same byte.
TEST(GoXmlValues, WideValueOfAPathKeepsItsBytes)
{
    // The bytes \xFF and a lone \xC3 before '.' are not valid UTF-8, yet both narrow and wide
    // reads must give back the exact bytes.
    const std::string path = "/media/stick/bad\xFF\xC3.bin";
    CGoXmlTag tag("T");
    ASSERT_TRUE(GoXmlWriteWString(&tag, "Path", vmplat::Utf8ToWide(path)));
    std::string narrow;
    EXPECT_TRUE(GoXmlReadString(&tag, "Path", narrow, ""));
    EXPECT_EQ(path, narrow);
    std::wstring wide;
    EXPECT_TRUE(GoXmlReadWString(&tag, "Path", wide, L""));
    EXPECT_EQ(path, vmplat::WideToUtf8(wide));
}

// A hook that claims every peer is narrow, so wide values are written as plain text.
bool AlwaysNarrowPeer() { return true; }

TEST(GoXmlValues, WideTextToANarrowPeerIsPlain)
{
    // Setting the hook returns the previous one. It is put back right after the write so that
    // other tests see the usual behaviour, even if a check below fails.
    GoXmlNarrowPeerTest previous = GoXmlSetNarrowPeerTest(&AlwaysNarrowPeer);
    CGoXmlTag tag("T");
    EXPECT_TRUE(GoXmlWriteWString(&tag, "W", L"\u00E9"));
    GoXmlSetNarrowPeerTest(previous);
    // With a narrow peer there is no CharSet attribute, and the text is plain UTF-8: U+00E9 as C3
    // A9.
    EXPECT_EQ(nullptr, tag.FindChild("W")->GetFirstAttribute());
    EXPECT_EQ("\xC3\xA9", TextOf(tag, "W"));
}

TEST(GoXmlBase64, LengthAndAlphabetAreChecked)
{
    const BYTE two[2] = {0x00, 0xFF};
    CGoXmlString text;
    // The two bytes 00 FF encode to "AP8=", with one "=" padding the last group of three bytes.
    ASSERT_TRUE(GoBase64Encode(text, two, 2));
    EXPECT_STREQ("AP8=", text.c_str());
    // A null source with a non-zero size fails.
    EXPECT_FALSE(GoBase64Encode(text, nullptr, 2));

    BYTE out[4] = {9, 9, 9, 9};
    // Decoding needs the caller's size to equal the decoded size: 2 succeeds and leaves out[2] as
    // it was, while 1, 3 and 4 all fail.
    EXPECT_TRUE(GoBase64Decode(text, out, 2));
    EXPECT_EQ(0x00, out[0]);
    EXPECT_EQ(0xFF, out[1]);
    EXPECT_EQ(9, out[2]);
    for (int n : {1, 3, 4}) {
        EXPECT_FALSE(GoBase64Decode(text, out, n)) << n;
    }
    // Each text breaks one rule: missing padding, a character outside the alphabet, padding in the
    // middle, leading padding, extra padding, or a line break. Each one fails before any byte is
    // written.
    const char* bad[] = {"AP8", "A*8=", "A=8=", "=P8=", "AP8==", "AP\n="};
    for (const char* b : bad) {
        BYTE untouched[3] = {7, 7, 7};
        EXPECT_FALSE(GoBase64Decode(CGoXmlString(b), untouched, 2)) << b;
        EXPECT_EQ(7, untouched[0]);
    }
    CGoXmlString empty;
    // Empty text decodes to zero bytes, which succeeds even with a null buffer, and its decoded
    // size is 0 rather than an empty optional.
    EXPECT_TRUE(GoBase64Decode(empty, nullptr, 0));
    EXPECT_EQ(0, GoBase64DecodedSize(empty).value_or(-1));
}

TEST(GoXmlValues, BytesPlainAndCompressed)
{
    // Pattern gives 1000 bytes that are not uniform, so the compressed form below must still
    // shrink them.
    const std::vector<BYTE> data = Pattern(1000);
    CGoXmlTag tag("T");
    ASSERT_TRUE(GoXmlWriteBytes(&tag, "Plain", data.data(), 1000, false));
    ASSERT_TRUE(GoXmlWriteBytes(&tag, "Packed", data.data(), 1000, true));
    EXPECT_FALSE(GoXmlWriteBytes(&tag, "Null", nullptr, 4, false));
    EXPECT_FALSE(GoXmlWriteBytes(nullptr, "X", data.data(), 4, false));
    // Plain bytes are written without attributes; only the compressed form gets one.
    EXPECT_EQ(nullptr, tag.FindChild("Plain")->GetFirstAttribute());

    CGoXmlTag* packed = tag.FindChild("Packed");
    std::string size;
    ASSERT_TRUE(packed->GetAttribute("size", size));
    // The "size" attribute holds the byte count of the compressed data, that is, the decoded
    // length of the Base64 text, and it must come out below the 1000 raw bytes.
    EXPECT_EQ(*GoBase64DecodedSize(packed->Text()), std::stoi(size));
    EXPECT_LT(std::stoi(size), 1000);

    std::vector<BYTE> out(1000);
    EXPECT_TRUE(GoXmlReadBytes(&tag, "Plain", out.data(), 1000, false));
    EXPECT_EQ(data, out);
    out.assign(1000, 0);
    EXPECT_TRUE(GoXmlReadBytes(&tag, "Packed", out.data(), 1000, true));
    EXPECT_EQ(data, out);

    // Wrong sizes, damaged data and a lying "size" all leave the buffer alone.
    const std::vector<BYTE> untouched(1001, 0xAB);
    // The buffer has 1001 bytes of 0xAB, so a read that fails and a write one byte past the asked
    // length would both show in the final comparison.
    std::vector<BYTE> buffer = untouched;
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Plain", buffer.data(), 999, false));
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Plain", buffer.data(), 1001, false));
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Packed", buffer.data(), 999, true));
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Packed", buffer.data(), 1001, true));
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Missing", buffer.data(), 10, false));
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Plain", nullptr, 1000, false));
    const std::string packedText = packed->Text().c_str();
    // A "size" that does not match the decoded data, or that is not a number, makes the compressed
    // read fail.
    for (const char* lie : {"5", "2000000000", "-1", "x"}) {
        packed->SetAttribute("size", lie);
        EXPECT_FALSE(GoXmlReadBytes(&tag, "Packed", buffer.data(), 1000, true)) << lie;
    }
    packed->SetAttribute("size", size.c_str());
    std::string damaged = packedText;
    // The middle character is swapped between 'A' and 'B', so it stays in the Base64 alphabet and
    // only the compressed content is damaged.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    packed->Text().Assign(damaged.c_str());
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Packed", buffer.data(), 1000, true));
    // This time the text is damaged with a character outside the alphabet, so Base64 decoding
    // itself fails.
    damaged[3] = '*';
    packed->Text().Assign(damaged.c_str());
    EXPECT_FALSE(GoXmlReadBytes(&tag, "Packed", buffer.data(), 1000, true));
    // None of the failed reads above may have written into the buffer.
    EXPECT_EQ(untouched, buffer);

    // Valid compressed text without a "size" attribute is refused.
    CGoXmlTag* noSize = tag.AddChild("NoSize");
    noSize->Text().Assign(packedText.c_str());
    EXPECT_FALSE(GoXmlReadBytes(&tag, "NoSize", buffer.data(), 1000, true));
}

TEST(GoXmlValues, MaskedBytes)
{
    std::vector<BYTE> data(600);
    // According to the comments, byte i masks to zero and byte 1 masks to the '!' marker, so the
    // written text must escape both. The 600 bytes run past 255, so the byte values wrap.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<BYTE>(i);  // masks to zeros
    data[1] = static_cast<BYTE>('!' ^ 1);                                     // masks to the marker
    CGoXmlTag tag("T");
    ASSERT_TRUE(GoXmlWriteMaskedBytes(&tag, "M", data.data(), 600, false));
    ASSERT_TRUE(GoXmlWriteMaskedBytes(&tag, "Z", data.data(), 600, true));
    const CGoXmlString& text = tag.FindChild("M")->Text();
    // The text's length equals strlen, so masked zero bytes never end up as zero characters in the
    // text.
    EXPECT_EQ(static_cast<int>(std::strlen(text.c_str())), text.GetLength());  // no zero byte inside

    std::vector<BYTE> out(600);
    EXPECT_TRUE(GoXmlReadMaskedBytes(&tag, "M", out.data(), 600, false));
    EXPECT_EQ(data, out);
    out.assign(600, 0);
    EXPECT_TRUE(GoXmlReadMaskedBytes(&tag, "Z", out.data(), 600, true));
    EXPECT_EQ(data, out);

    // As with plain bytes, a length that differs in either direction fails, and the 0xAB bytes
    // must all survive.
    std::vector<BYTE> buffer(601, 0xAB);
    EXPECT_FALSE(GoXmlReadMaskedBytes(&tag, "M", buffer.data(), 599, false));
    EXPECT_FALSE(GoXmlReadMaskedBytes(&tag, "M", buffer.data(), 601, false));
    CGoXmlTag* damaged = tag.AddChild("Bad");
    // A '!' at the very end has no character after it to name the substitute, so the read fails.
    damaged->Text().Assign("ab!");  // a marker with nothing after it
    EXPECT_FALSE(GoXmlReadMaskedBytes(&tag, "Bad", buffer.data(), 3, false));
    damaged->Text().Assign("a!x");  // an unknown substitute
    EXPECT_FALSE(GoXmlReadMaskedBytes(&tag, "Bad", buffer.data(), 2, false));
    EXPECT_EQ(std::vector<BYTE>(601, 0xAB), buffer);
}

TEST(GoXmlValues, HexBytes)
{
    const BYTE data[] = {0x00, 0x1F, 0xA0, 0xFF};
    CGoXmlTag tag("T");
    // Each byte becomes two upper-case hex digits: 00 1F A0 FF gives "001FA0FF".
    ASSERT_TRUE(GoXmlWriteHex(&tag, "H", data, 4));
    EXPECT_EQ("001FA0FF", TextOf(tag, "H"));
    BYTE out[8] = {};
    // The count goes in as the buffer's capacity and comes back as the number of bytes decoded: 8
    // in, 4 out.
    int count = 8;
    EXPECT_TRUE(GoXmlReadHex(&tag, "H", out, &count));
    EXPECT_EQ(4, count);
    EXPECT_EQ(0, std::memcmp(data, out, 4));

    tag.AddChild("Lower")->Text().Assign("abcd");
    count = 2;
    EXPECT_TRUE(GoXmlReadHex(&tag, "Lower", out, &count));
    EXPECT_EQ(0xAB, out[0]);
    EXPECT_EQ(0xCD, out[1]);

    // A non-hex digit, an odd number of digits, and four bytes for a capacity of three all fail;
    // the count and the buffer stay as they were.
    const char* bad[] = {"0G", "ABC", "00112233"};
    for (const char* b : bad) {
        CGoXmlTag element("B");
        element.Text().Assign(b);
        BYTE buffer[3] = {7, 7, 7};
        count = 3;
        EXPECT_FALSE(GoXmlReadHex(&element, "", buffer, &count)) << b;
        EXPECT_EQ(3, count);
        EXPECT_EQ(7, buffer[0]);
    }
}

TEST(GoXmlValues, CompositeValues)
{
    CGoXmlTag tag("T");
    RECT rect;
    rect.left = 1;
    rect.top = 2;
    rect.right = 3;
    rect.bottom = -4;
    ASSERT_TRUE(GoXmlWriteRect(&tag, "R", rect));
    // A rectangle is written as four children in the order Top, Left, Bottom, Right.
    EXPECT_EQ("Top;Left;Bottom;Right;", ChildNames(tag.FindChild("R")));
    RECT read;
    EXPECT_TRUE(GoXmlReadRect(&tag, "R", &read));
    EXPECT_EQ(rect, read);
    tag.FindChild("R")->Name().Assign("Partial");
    // Renaming the last child ("Right") leaves one field missing, so the whole read fails.
    tag.FindChild("Partial")->GetLastChild()->Name().Assign("Other");
    RECT untouched;
    EXPECT_FALSE(GoXmlReadRect(&tag, "Partial", &untouched));
    EXPECT_EQ(RECT(), untouched);

    ULARGE_INTEGER big;
    big.QuadPart = 0xFFFFFFFF00000001ULL;
    LUID luid;
    luid.HighPart = -2;
    luid.LowPart = 0x80000000u;
    LARGE_INTEGER large;
    large.QuadPart = -5;
    ASSERT_TRUE(GoXmlWriteULargeInteger(&tag, "U", big));
    ASSERT_TRUE(GoXmlWriteLuid(&tag, "L", luid));
    // Unlike a scalar write, an empty name here adds a child whose name is empty; the read further
    // down is done from that child itself.
    ASSERT_TRUE(GoXmlWriteLargeInteger(&tag, "", large));  // an element with an empty name
    EXPECT_EQ("H;L;", ChildNames(tag.FindChild("U")));
    // The high part 0xFFFFFFFF is written as signed text "-1", in the same way as unsigned 32-bit
    // values.
    EXPECT_EQ("-1", TextOf(*tag.FindChild("U"), "H"));
    EXPECT_EQ("-2", TextOf(*tag.FindChild("L"), "H"));
    ULARGE_INTEGER bigRead;
    LUID luidRead;
    LARGE_INTEGER largeRead;
    EXPECT_TRUE(GoXmlReadULargeInteger(&tag, "U", &bigRead));
    EXPECT_EQ(big.QuadPart, bigRead.QuadPart);
    EXPECT_TRUE(GoXmlReadLuid(&tag, "L", &luidRead));
    EXPECT_EQ(luid, luidRead);
    // The last child is the element with the empty name, and reading it with an empty name reads
    // its own H and L children.
    EXPECT_TRUE(GoXmlReadLargeInteger(tag.GetLastChild(), "", &largeRead));
    EXPECT_EQ(-5, largeRead.QuadPart);
    EXPECT_FALSE(GoXmlReadLuid(&tag, "U2", &luidRead));
}

TEST(GoXmlValues, GuidDatesTimesAndDocuments)
{
    const GUID guid = vmtest::CountingGuid();
    CGoXmlTag tag("T");
    ASSERT_TRUE(GoXmlWriteGuid(&tag, "G", guid));
    // A GUID is written as upper-case hex groups of 8-4-4-4-12 digits, joined by hyphens and
    // enclosed in braces.
    EXPECT_EQ("{03020100-0504-0706-0809-0A0B0C0D0E0F}", TextOf(tag, "G"));
    GUID read;
    EXPECT_TRUE(GoXmlReadGuid(&tag, "G", &read, GUID()));
    EXPECT_EQ(guid, read);
    tag.AddChild("Bad")->Text().Assign("{03020100-0504");
    // A truncated GUID text fails, and the output gets the default that was passed in.
    EXPECT_FALSE(GoXmlReadGuid(&tag, "Bad", &read, guid));
    EXPECT_EQ(guid, read);

    const CGoDate date(2024, 2, 29);
    // 13 * 3600 + 5 = 46805 seconds, and that number is the stored text.
    const CGoTime time(13 * 3600 + 5);
    ASSERT_TRUE(GoXmlWriteDate(&tag, "D", date));
    ASSERT_TRUE(GoXmlWriteTime(&tag, "Tm", time));
    EXPECT_EQ(std::to_string(date.GetDayNumber()), TextOf(tag, "D"));
    // A time is written as its count of seconds, and a date as its day number.
    EXPECT_EQ("46805", TextOf(tag, "Tm"));
    CGoDate dateRead;
    CGoTime timeRead;
    EXPECT_TRUE(GoXmlReadDate(&tag, "D", &dateRead));
    EXPECT_EQ(date, dateRead);
    EXPECT_TRUE(GoXmlReadTime(&tag, "Tm", &timeRead));
    EXPECT_EQ(time, timeRead);
    EXPECT_FALSE(GoXmlReadDate(&tag, "None", &dateRead));
    // A missing date fails and leaves a date whose day number is 0.
    EXPECT_EQ(0, dateRead.GetDayNumber());

    CGoXmlDocument document;
    GoXmlWriteInt(document.GetBody(), "Inner", 3);
    // A whole document is stored inside one element and parsed back into a separate document
    // object.
    ASSERT_TRUE(GoXmlWriteDocument(&tag, "Doc", document));
    CGoXmlDocument copy;
    ASSERT_TRUE(GoXmlReadDocument(&tag, "Doc", copy));
    int inner = 0;
    EXPECT_TRUE(GoXmlReadInt(copy.GetBody(), "Inner", &inner, 0));
    EXPECT_EQ(3, inner);
}

}  // namespace
