/*
 * Tests Sid in both directions: text to the pinned binary layout and back, refusal of malformed
 * text, two-letter aliases for well-known SIDs, the CopySid, IsValidSid and GetLengthSid helpers,
 * and the SIDs made for Unix users.
 */
#include "platform/Sid.h"

#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct RoundTrip {
    const char* label;
    const wchar_t* text;
    std::vector<BYTE> bytes;  // the binary layout, pinned
};

// Layout traced for S-1-5-32-544: revision 1, then a count of 2 sub-authorities, then authority 5
// as six big-endian bytes, then 32 as 20 00 00 00 and 544 (0x220) as 20 02 00 00, each
// sub-authority four little-endian bytes.
const RoundTrip kRoundTrips[] = {
    {"administrators", L"S-1-5-32-544", {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0}},
    {"unix user 1000", L"S-1-22-1-1000", {1, 2, 0, 0, 0, 0, 0, 22, 1, 0, 0, 0, 0xE8, 3, 0, 0}},
    {"everyone", L"S-1-1-0", {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
    {"no sub-authority", L"S-1-5", {1, 0, 0, 0, 0, 0, 0, 5}},
    {"largest sub-authority", L"S-1-5-4294967295", {1, 1, 0, 0, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF}},
    {"authority of 2^32 and more in hex", L"S-1-0x010000000000-7", {1, 1, 1, 0, 0, 0, 0, 0, 7, 0, 0, 0}},
};

class SidRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(SidRoundTripTest, TextAndBinaryGoBothWays)
{
    const RoundTrip& c = GetParam();
    vmplat::Sid sid;
    ASSERT_TRUE(vmplat::Sid::FromText(c.text, sid));
    EXPECT_EQ(std::vector<BYTE>(sid.Data(), sid.Data() + sid.Size()), c.bytes);
    EXPECT_EQ(GetLengthSid(sid.Get()), c.bytes.size());

    std::wstring text;
    ASSERT_TRUE(vmplat::SidToText(c.bytes.data(), text));
    EXPECT_EQ(text, c.text);
}

// The label becomes the test name, with every character that is not a letter or a digit turned
// into an underscore.
INSTANTIATE_TEST_SUITE_P(Sids, SidRoundTripTest, ::testing::ValuesIn(kRoundTrips), [](const auto& testInfo) {
    std::string name = testInfo.param.label;
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    }
    return name;
});

TEST(SidTest, MalformedTextsAreRefused)
{
    // The cases include a sub-authority one past 32 bits, an authority of 2^48, and sixteen
    // sub-authorities. Each failure must also set the last error and leave the Sid empty.
    for (const wchar_t* text : {L"", L"S", L"S-", L"S-1", L"S-1-", L"S-2-5-32", L"S-1-5-", L"S-1--5", L"X-1-5-32",
                                L"S-1-5-4294967296", L"S-1-5- 32", L"S-1-5-+32", L"S-1-5-0x20", L"S-1-281474976710656",
                                L"S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16", L"ZZ", L"BAD"}) {
        SetLastError(0);
        vmplat::Sid sid;
        EXPECT_FALSE(vmplat::Sid::FromText(text, sid)) << vmplat::WideToUtf8(text);
        EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
        EXPECT_TRUE(sid.Empty());
    }
}

TEST(SidTest, AliasesStandForWellKnownSids)
{
    vmplat::Sid sid;
    ASSERT_TRUE(vmplat::Sid::FromText(L"ba", sid));
    EXPECT_EQ(sid.ToText(), L"S-1-5-32-544");
    EXPECT_STREQ(sid.Alias(), L"BA");
    ASSERT_TRUE(vmplat::Sid::FromAlias(L"SY", sid));
    EXPECT_EQ(sid.ToText(), L"S-1-5-18");

    SetLastError(0);
    EXPECT_FALSE(vmplat::Sid::FromAlias(L"DA", sid));  // domain-relative: there is no domain
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
    EXPECT_EQ(vmplat::Sid::ForUnixUser(1000).Alias(), nullptr);
}

TEST(SidTest, CopySidNeedsRoomForTheWholeSid)
{
    vmplat::Sid sid;
    ASSERT_TRUE(vmplat::Sid::FromText(L"S-1-5-32-544", sid));
    BYTE buffer[SECURITY_MAX_SID_SIZE] = {};

    SetLastError(0);
    // A 16-byte SID does not fit in 15 bytes and nothing is written, so buffer[0] stays zero. 16
    // bytes, which is exactly GetLengthSid, is enough.
    EXPECT_FALSE(CopySid(15, buffer, sid.Get()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(buffer[0], 0);

    ASSERT_TRUE(CopySid(16, buffer, sid.Get()));
    EXPECT_TRUE(EqualSid(buffer, sid.Get()));
    EXPECT_TRUE(IsValidSid(buffer));

    buffer[0] = 2;  // another revision is no SID
    EXPECT_FALSE(IsValidSid(buffer));
    EXPECT_EQ(GetLengthSid(buffer), 0u);
    EXPECT_FALSE(CopySid(sizeof buffer, buffer, buffer));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SID);
}

TEST(SidTest, UnixUsersAreNamedAsSambaNamesThem)
{
    EXPECT_EQ(vmplat::Sid::ForUnixUser(0).ToText(), L"S-1-22-1-0");
    EXPECT_EQ(vmplat::Sid::ForUnixUser(65534).ToText(), L"S-1-22-1-65534");
}

}  // namespace
