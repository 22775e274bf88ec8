/*
 * Tests ScrambleBytes and UnscrambleBytes as an in-place pair. Fixed byte vectors must scramble to
 * the given output and unscramble back to the input. Lengths 1 to 10, plus 300, must round trip. A
 * null pointer or a zero length must leave memory untouched.
 */
#include "ZiVir/rtl/text/GoScrambleBytes.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

TEST(GoScrambleBytes, KnownVectors)
{
    struct Case {
        std::vector<BYTE> plain;
        std::vector<BYTE> scrambled;
    };
    const Case cases[] = {
        {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70}, {0x76, 0xDE, 0x54, 0xBC, 0x32, 0x9A, 0x10}},
        {{0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80}, {0x78, 0xDE, 0x9A, 0xBC, 0x54, 0x32, 0x76, 0x10}},
        {{0x5A}, {0x5A}},
        {{0x00, 0x00}, {0xFE, 0x00}},
    };
    // Each case scrambles a copy, compares it with the expected bytes, and unscrambles it in
    // place.
    for (const Case& c : cases) {
        std::vector<BYTE> data = c.plain;
        ScrambleBytes(data.data(), static_cast<unsigned>(data.size()));
        EXPECT_EQ(c.scrambled, data);
        UnscrambleBytes(data.data(), static_cast<unsigned>(data.size()));
        EXPECT_EQ(c.plain, data);
    }
}

TEST(GoScrambleBytes, RoundTripsEveryLengthAndPastPosition255)
{
    // Length 300 covers positions past 255. The iota values wrap as BYTE after 255.
    for (unsigned length : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u, 10u, 300u}) {
        std::vector<BYTE> plain(length);
        std::iota(plain.begin(), plain.end(), BYTE{7});
        std::vector<BYTE> data = plain;
        ScrambleBytes(data.data(), length);
        // A single byte can scramble to itself, as in the 0x5A case, so a change is only required
        // for longer input.
        if (length > 1) {
            EXPECT_NE(plain, data) << length;
        }
        UnscrambleBytes(data.data(), length);
        EXPECT_EQ(plain, data) << length;
    }
}

TEST(GoScrambleBytes, NullOrEmptyIsLeftAlone)
{
    // A null pointer with a nonzero length must return without touching memory.
    ScrambleBytes(nullptr, 5);
    UnscrambleBytes(nullptr, 5);
    BYTE one = 0x33;
    ScrambleBytes(&one, 0);
    EXPECT_EQ(0x33, one);
}

}  // namespace
