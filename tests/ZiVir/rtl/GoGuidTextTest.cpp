/*
 * Tests the plain GUID text, which is lower-case without braces and drops its hyphens under
 * kGuidTextNoHyphens. It also tests random version-4 creation and the packed form.
 */
#include "ZiVir/rtl/text/GoGuidText.h"

#include "tests/support/CountingGuid.h"

#include <gtest/gtest.h>

namespace {

using vmtest::CountingGuid;

TEST(GoGuidText, PlainLowerCaseText)
{
    std::string text;
    ASSERT_TRUE(GuidToText(CountingGuid(), text, 0));
    EXPECT_EQ("03020100-0504-0706-0809-0a0b0c0d0e0f", text);
    ASSERT_TRUE(GuidToText(CountingGuid(), text, kGuidTextNoHyphens));
    EXPECT_EQ("030201000504070608090a0b0c0d0e0f", text);
}

TEST(GoGuidText, CreatedGuidIsRandomVersion4)
{
    GUID first;
    std::string text;
    ASSERT_TRUE(CreateGuidText(&first, text, 0));
    ASSERT_EQ(36u, text.size());
    // In the 8-4-4-4-12 layout, index 14 is the version digit and index 19 is the variant digit,
    // which must be 8, 9, a or b.
    EXPECT_EQ('4', text[14]);
    EXPECT_NE(std::string::npos, std::string("89ab").find(text[19]));
    std::string again;
    ASSERT_TRUE(GuidToText(first, again, 0));
    EXPECT_EQ(text, again);

    GUID second;
    std::string other;
    ASSERT_TRUE(CreateGuidText(&second, other, kGuidTextNoHyphens));
    EXPECT_EQ(32u, other.size());
    EXPECT_FALSE(first == second);
    // A null GUID pointer is allowed; only the text is produced.
    EXPECT_TRUE(CreateGuidText(nullptr, other, 0));
}

TEST(GoGuidText, PackedGuid)
{
    // The first three groups have their digits reversed (03020100 becomes 00102030), and each
    // later digit pair is swapped (0A becomes A0).
    EXPECT_EQ(L"00102030405060708090A0B0C0D0E0F0", GuidTextToPackedGuid(L"{03020100-0504-0706-0809-0A0B0C0D0E0F}"));
    // Any text that is not the full braced form gives an empty result.
    EXPECT_EQ(L"", GuidTextToPackedGuid(L"{03020100-0504-0706-0809-0A0B0C0D0E0F"));  // 37 characters
    EXPECT_EQ(L"", GuidTextToPackedGuid(L""));
}

}  // namespace
