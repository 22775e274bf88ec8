/*
 * Tests the braced GUID text form. GoGuidToString and GoGuidToStdString write upper-case digits.
 * GoStringToGuid reads either case back and rejects every other shape. Each parse starts from a
 * non-zero GUID, so each failure can be checked to zero the output. Each parsed text is an exact
 * heap copy, so a read past its terminator is caught.
 */
#include "ZiVir/rtl/text/GoGuid.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

// Bytes 00 01 02 ... 0F in memory order, as files and peers see them.
GUID CountingGuid()
{
    // Filling the bytes and copying them in fixes the memory order as 00 to 0F, whatever the field
    // layout.
    BYTE bytes[16];
    for (BYTE i = 0; i < 16; ++i) bytes[i] = i;
    GUID guid;
    // Guards the memcpy, which must fill the whole GUID and no more.
    static_assert(sizeof(guid) == sizeof(bytes));
    std::memcpy(&guid, bytes, sizeof(guid));
    return guid;
}

GUID NonZeroGuid()
{
    // Sets Data1 and the last byte so the value can never pass as the all-zero GUID{} that a
    // failed parse must leave.
    GUID guid;
    guid.Data1 = 0xDEADBEEF;
    guid.Data4[7] = 1;
    return guid;
}

// A heap copy of exactly the text and its terminator, so that a read past the
// terminator is caught by the address sanitizer.
std::unique_ptr<char[]> ExactCopy(const std::string& text)
{
    auto copy = std::make_unique<char[]>(text.size() + 1);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    return copy;
}

TEST(GoGuid, TextRoundTrip)
{
    const std::string expected = "{03020100-0504-0706-0809-0A0B0C0D0E0F}";
    // Room for the text plus its terminator, filled with 'x' so the comparison passes only if the
    // function writes the terminator itself.
    char buffer[kGoGuidTextLength + 1];
    std::memset(buffer, 'x', sizeof(buffer));
    ASSERT_TRUE(GoGuidToString(CountingGuid(), buffer));
    EXPECT_EQ(expected, buffer);

    std::string text;
    ASSERT_TRUE(GoGuidToStdString(CountingGuid(), text));
    EXPECT_EQ(expected, text);

    const GUID counting = CountingGuid();
    // The first three fields are integers stored little-endian, so bytes 00 01 02 03 print as
    // "03020100", while Data4 prints in memory order.
    EXPECT_EQ(0x03020100u, counting.Data1) << "the numbers are little-endian in memory";
    EXPECT_EQ(0x0504u, counting.Data2);
    EXPECT_EQ(0x0706u, counting.Data3);

    struct Case {
        const char* text;
        GUID expected;
    };
    GUID allOnes;
    allOnes.Data1 = 0xFFFFFFFF;
    allOnes.Data2 = allOnes.Data3 = 0xFFFF;
    std::memset(allOnes.Data4, 0xFF, sizeof(allOnes.Data4));
    const Case cases[] = {
        {"{03020100-0504-0706-0809-0A0B0C0D0E0F}", CountingGuid()},
        {"{03020100-0504-0706-0809-0a0b0c0d0e0f}", CountingGuid()},
        {"{00000000-0000-0000-0000-000000000000}", GUID{}},
        {"{ffffffff-FFFF-ffff-FFFF-ffffffffffff}", allOnes},
    };
    for (const Case& c : cases) {
        // Starting non-zero makes the check against GUID{} in the third case show that the parse
        // really wrote zeros.
        GUID read = NonZeroGuid();
        EXPECT_TRUE(GoStringToGuid(ExactCopy(c.text).get(), &read)) << c.text;
        EXPECT_EQ(c.expected, read) << c.text;
        // The GUID is written back to text and parsed again, which must give the same value, even
        // for a lower-case input.
        std::string back;
        GoGuidToStdString(read, back);
        GUID again;
        EXPECT_TRUE(GoStringToGuid(back.c_str(), &again));
        EXPECT_EQ(read, again);
    }
}

TEST(GoGuid, RejectsEverythingButTheBracedForm)
{
    const char* const texts[] = {
        "",
        "{",
        "{03020100",
        "{03020100-0504-0706-0809-0A0B0C0D0E0F",  // no closing brace
        "03020100-0504-0706-0809-0A0B0C0D0E0F}",  // no opening brace
        "03020100-0504-0706-0809-0A0B0C0D0E0F",
        "{03020100-0504-0706-0809-0A0B0C0D0E0F}x",  // text after the brace
        "{03020100-0504-0706-0809-0A0B0C0D0E0F} ",
        " {03020100-0504-0706-0809-0A0B0C0D0E0F}",
        "{030201000504070608090A0B0C0D0E0F}",  // no hyphens
        "{03020100-0504-0706-08090A0B0C0D0E0F}",
        "{03020100-0504-0706-0809-0A0B0C0D0E0G}",   // not a digit
        "{0302010-00504-0706-0809-0A0B0C0D0E0F}",   // hyphen out of place
        "{03020100-0504-0706-0809-0A0B0C0D0E0F0}",  // one digit too many
        "{03020100-0504-0706-0809-0A0B0C0D0E0}",    // one digit short
        "{+3020100-0504-0706-0809-0A0B0C0D0E0F}",
        "(03020100-0504-0706-0809-0A0B0C0D0E0F)",
    };
    for (const char* text : texts) {
        GUID read = NonZeroGuid();
        EXPECT_FALSE(GoStringToGuid(ExactCopy(text).get(), &read)) << text;
        // A rejected text must leave the output zeroed, not half-filled.
        EXPECT_EQ(GUID{}, read) << text;
    }
    // Every prefix of a valid text stops at its terminator.
    const std::string valid = "{03020100-0504-0706-0809-0A0B0C0D0E0F}";
    // Lengths 0 to 37 cover every proper prefix of the 38-character text, each cut short at its
    // terminator.
    for (size_t length = 0; length < valid.size(); ++length) {
        GUID read = NonZeroGuid();
        EXPECT_FALSE(GoStringToGuid(ExactCopy(valid.substr(0, length)).get(), &read)) << length;
        EXPECT_EQ(GUID{}, read);
    }
    GUID read = NonZeroGuid();
    // A null text still zeroes the output, while a null output only makes the call fail.
    EXPECT_FALSE(GoStringToGuid(nullptr, &read));
    EXPECT_EQ(GUID{}, read);
    EXPECT_FALSE(GoStringToGuid(valid.c_str(), nullptr));
}

}  // namespace
