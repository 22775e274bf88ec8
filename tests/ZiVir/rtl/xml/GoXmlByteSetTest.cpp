#include "ZiVir/rtl/xml/GoXmlByteSet.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Every member is found at every place of texts longer and shorter than the
// sixteen bytes looked at together, the first one when several come, and
// nothing where no member is.
TEST(GoXmlByteSet, FindsTheFirstMemberWherever)
{
    const CGoXmlByteSet set("<>\\\"\xff", true);
    const char members[] = {'<', '>', '\\', '"', '\xff', '\0'};
    for (const size_t length : {0u, 1u, 15u, 16u, 17u, 33u, 70u}) {
        const std::string plain(length, 'a');
        EXPECT_EQ(plain.data() + length, set.Find(plain.data(), plain.data() + length)) << length;
        for (size_t at = 0; at < length; ++at) {
            for (const char member : members) {
                std::string text = plain;
                text[at] = member;
                if (at + 1 < length) text[length - 1] = '<';  // a later one does not count
                SCOPED_TRACE(testing::Message() << "length " << length << " at " << at << " member "
                                                << static_cast<int>(static_cast<unsigned char>(member)));
                EXPECT_EQ(text.data() + at, set.Find(text.data(), text.data() + length));
                // Searching from after it goes on to the next one, or to the end.
                const char* next = set.Find(text.data() + at + 1, text.data() + length);
                EXPECT_EQ(at + 1 < length ? text.data() + length - 1 : text.data() + length, next);
            }
        }
    }
}

TEST(GoXmlByteSet, BytesOutsideTheSetAreNotFound)
{
    const CGoXmlByteSet set("<>");
    std::string all;
    for (int c = 0; c < 256; ++c) {
        if (c != '<' && c != '>') all.push_back(static_cast<char>(c));
    }
    EXPECT_EQ(all.data() + all.size(), set.Find(all.data(), all.data() + all.size()));
    EXPECT_TRUE(set.Contains('<'));
    EXPECT_FALSE(set.Contains('\0'));
    EXPECT_FALSE(set.Contains(static_cast<char>(0xbc)));
}

TEST(GoXmlByteSet, ASetOfNothingOrOfTooManyIsRefused)
{
    EXPECT_THROW(CGoXmlByteSet(""), std::logic_error);
    EXPECT_THROW(CGoXmlByteSet("abcdefghijklm"), std::logic_error);
    EXPECT_NO_THROW(CGoXmlByteSet("abcdefghijk", true));
}

}  // namespace
