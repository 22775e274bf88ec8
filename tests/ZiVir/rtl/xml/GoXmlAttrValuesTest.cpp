/*
 * Checks the typed attribute helpers that store numbers, chars, strings, addresses, GUIDs and
 * doubles as attribute text on a CGoXmlTag and parse that text back. Each setter writes or
 * replaces one attribute, and names match without regard to case. Each getter returns false and
 * stores the caller's default when the tag is null or the attribute is missing, and for addresses
 * and GUIDs also when the text cannot be parsed. Doubles are checked while a comma-decimal locale
 * is in force.
 */
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"

#include "tests/ZiVir/rtl/xml/GoXmlTestLocale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace {

// Returns an attribute's raw text and records a non-fatal failure naming the attribute when it is
// absent; the caller then compares against whatever GetAttribute left in the string.
std::string AttributeText(const CGoXmlTag& tag, const char* name)
{
    std::string value;
    EXPECT_TRUE(tag.GetAttribute(name, value)) << name;
    return value;
}

// Walks the singly linked attribute chain from GetFirstAttribute through GetNext until null, so
// duplicate entries would raise the count.
int AttributeCount(const CGoXmlTag& tag)
{
    int count = 0;
    for (const CGoXmlAttribute* a = tag.GetFirstAttribute(); a != nullptr; a = a->GetNext()) ++count;
    return count;
}

// The second set, differing only in case, overwrites the value in place instead of appending a
// second attribute, so one attribute remains and any casing reads back 8.
TEST(GoXmlAttrValues, SettingAgainInAnotherCaseReplacesTheFirstAttribute)
{
    CGoXmlTag tag("Request");
    ASSERT_TRUE(GoXmlSetAttrULong(&tag, "RequestId", 7));
    ASSERT_TRUE(GoXmlSetAttrULong(&tag, "REQUESTID", 8));

    EXPECT_EQ(1, AttributeCount(tag));
    ULONG value = 0;
    EXPECT_TRUE(GoXmlGetAttrULong(&tag, "requestid", &value, 0));
    EXPECT_EQ(8u, value);
}

TEST(GoXmlAttrValues, MissingAttributeLeavesTheDefault)
{
    CGoXmlTag tag("t");
    int i = 0;
    // A failed read stores the default, so i becomes 42 although it started at 0.
    EXPECT_FALSE(GoXmlGetAttrInt(&tag, "n", &i, 42));
    EXPECT_EQ(42, i);
    std::string s;
    EXPECT_FALSE(GoXmlGetAttrString(&tag, "s", s, "dflt"));
    EXPECT_EQ("dflt", s);
    GUID g;
    const GUID fallback{1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_FALSE(GoXmlGetAttrGuid(&tag, "g", &g, fallback));
    EXPECT_EQ(fallback, g);
    // A null tag makes the setter fail and the getter fall back to its default, so i ends as 5.
    EXPECT_FALSE(GoXmlSetAttrInt(nullptr, "n", 1));
    EXPECT_FALSE(GoXmlGetAttrInt(nullptr, "n", &i, 5));
    EXPECT_EQ(5, i);
}

// Each kind: the text it writes and the value it reads back.
TEST(GoXmlAttrValues, EveryKindWritesTheElementTextAndReadsItBack)
{
    CGoXmlTag tag("t");
    // Distinct hex digits in every field let the expected braced text show the field order and
    // that the last eight bytes are split two then six.
    const GUID guid{0x01234567u, 0x89ABu, 0xCDEFu, {0x01u, 0x23u, 0x45u, 0x67u, 0x89u, 0xABu, 0xCDu, 0xEFu}};

    ASSERT_TRUE(GoXmlSetAttrInt(&tag, "int", -17));
    ASSERT_TRUE(GoXmlSetAttrUInt(&tag, "uint", 0x80000000u));
    ASSERT_TRUE(GoXmlSetAttrLong(&tag, "long", -2147483647 - 1));
    ASSERT_TRUE(GoXmlSetAttrULong(&tag, "ulong", 0xFFFFFFFFu));
    ASSERT_TRUE(GoXmlSetAttrChar(&tag, "char", 'x'));
    ASSERT_TRUE(GoXmlSetAttrUChar(&tag, "uchar", 0xE9));
    ASSERT_TRUE(GoXmlSetAttrString(&tag, "string", "a \"quoted\" <text>"));
    ASSERT_TRUE(GoXmlSetAttrAddress(&tag, "address", 0x80000000u));
    ASSERT_TRUE(GoXmlSetAttrGuid(&tag, "guid", guid));
    ASSERT_TRUE(GoXmlSetAttrUInt64(&tag, "uint64", std::numeric_limits<ULONGLONG>::max()));

    EXPECT_EQ("-17", AttributeText(tag, "int"));
    // Unsigned 32-bit values are written through their signed form, so 0x80000000 shows as
    // -2147483648 and 0xFFFFFFFF as -1, yet the unsigned getters below read them back to the same
    // bits.
    EXPECT_EQ("-2147483648", AttributeText(tag, "uint"));
    EXPECT_EQ("-2147483648", AttributeText(tag, "long"));
    EXPECT_EQ("-1", AttributeText(tag, "ulong"));
    EXPECT_EQ("x", AttributeText(tag, "char"));
    // The address is written as sixteen hex digits as if sign-extended to 64 bits, so 0x80000000
    // becomes FFFFFFFF80000000 and still reads back into a 32-bit DWORD as 0x80000000.
    EXPECT_EQ("FFFFFFFF80000000", AttributeText(tag, "address"));
    EXPECT_EQ("{01234567-89AB-CDEF-0123-456789ABCDEF}", AttributeText(tag, "guid"));
    // The 64-bit writer keeps the unsigned form, so the maximum is written as all twenty decimal
    // digits rather than -1.
    EXPECT_EQ("18446744073709551615", AttributeText(tag, "uint64"));

    int i = 0;
    UINT u = 0;
    LONG l = 0;
    ULONG ul = 0;
    char c = 0;
    unsigned char uc = 0;
    std::string s;
    DWORD address = 0;
    GUID g;
    ULONGLONG u64 = 0;
    EXPECT_TRUE(GoXmlGetAttrInt(&tag, "int", &i, 0));
    EXPECT_TRUE(GoXmlGetAttrUInt(&tag, "uint", &u, 0));
    EXPECT_TRUE(GoXmlGetAttrLong(&tag, "long", &l, 0));
    EXPECT_TRUE(GoXmlGetAttrULong(&tag, "ulong", &ul, 0));
    EXPECT_TRUE(GoXmlGetAttrChar(&tag, "char", &c, 0));
    EXPECT_TRUE(GoXmlGetAttrUChar(&tag, "uchar", &uc, 0));
    EXPECT_TRUE(GoXmlGetAttrString(&tag, "string", s, ""));
    EXPECT_TRUE(GoXmlGetAttrAddress(&tag, "address", &address, 0));
    EXPECT_TRUE(GoXmlGetAttrGuid(&tag, "guid", &g, GUID{}));
    EXPECT_TRUE(GoXmlGetAttrUInt64(&tag, "uint64", &u64, 0));
    EXPECT_EQ(-17, i);
    EXPECT_EQ(0x80000000u, u);
    EXPECT_EQ(-2147483647 - 1, l);
    EXPECT_EQ(0xFFFFFFFFu, ul);
    EXPECT_EQ('x', c);
    EXPECT_EQ(0xE9, uc);
    EXPECT_EQ("a \"quoted\" <text>", s);
    EXPECT_EQ(0x80000000u, address);
    EXPECT_EQ(guid, g);
    EXPECT_EQ(std::numeric_limits<ULONGLONG>::max(), u64);
}

// A zero char writes an empty attribute, and an empty attribute reads back as a present zero char,
// returning true, rather than the default 'd'.
TEST(GoXmlAttrValues, ZeroCharacterIsTheEmptyValue)
{
    CGoXmlTag tag("t");
    ASSERT_TRUE(GoXmlSetAttrChar(&tag, "c", '\0'));
    EXPECT_EQ("", AttributeText(tag, "c"));
    char c = 'q';
    EXPECT_TRUE(GoXmlGetAttrChar(&tag, "c", &c, 'd'));
    EXPECT_EQ('\0', c);
}

// Unlike the integer kinds, these two report unparsable text as missing; the fallback GUID is
// non-zero so a zeroed result could not pass the check by chance.
TEST(GoXmlAttrValues, UnreadableAddressOrGuidKeepsTheDefault)
{
    CGoXmlTag tag("t");
    tag.SetAttribute("a", "zz");
    tag.SetAttribute("g", "{not-a-guid}");
    DWORD address = 0;
    EXPECT_FALSE(GoXmlGetAttrAddress(&tag, "a", &address, 99));
    EXPECT_EQ(99u, address);
    GUID g;
    const GUID fallback{7, 0, 0, {}};
    EXPECT_FALSE(GoXmlGetAttrGuid(&tag, "g", &g, fallback));
    EXPECT_EQ(fallback, g);
}

// Doubles are written with a point in any locale; a comma from a peer that
// wrote its locale's own decimal point reads the same.
TEST(GoXmlAttrValues, DoubleIsWrittenWithAPointAndReadWithPointOrComma)
{
    // The locale stays in force while german lives, so the write and every read below run under a
    // locale whose own decimal point is a comma.
    CGoXmlTestLocale german("de_DE.utf8");
    CGoXmlTag tag("t");
    ASSERT_TRUE(GoXmlSetAttrDouble(&tag, "d", 2.5));
    // The text has a point and six decimals even though the locale in force would use a comma.
    EXPECT_EQ("2.500000", AttributeText(tag, "d"));

    struct Case {
        const char* text;
        double expected;
    };
    // Text that is not a number still counts as found and reads as 0.0, not the default -1, so
    // only a missing attribute yields the default.
    for (const Case& c :
         {Case{"2.500000", 2.5}, Case{"2,500000", 2.5}, Case{"-0,25", -0.25}, Case{"7", 7.0}, Case{"abc", 0.0}}) {
        tag.SetAttribute("d", c.text);
        double value = -1;
        EXPECT_TRUE(GoXmlGetAttrDouble(&tag, "d", &value, -1)) << c.text;
        EXPECT_DOUBLE_EQ(c.expected, value) << c.text;
    }
}

}  // namespace
