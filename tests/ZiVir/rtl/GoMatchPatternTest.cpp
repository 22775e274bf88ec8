/*
 * Tests GoMatchPattern, where a % at the start or end of the pattern stands for any text, so %X%
 * finds X anywhere, X% tests a prefix and %X a suffix, with an optional case-insensitive compare;
 * a null text or pattern never matches.
 */
#include "ZiVir/rtl/text/GoMatchPattern.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(GoMatchPattern, Table)
{
    struct Case {
        const char* text;
        const char* pattern;
        bool caseSensitive;
        bool expected;
    };
    // An empty pattern matches only an empty text, while a lone % or %% matches any text.
    const Case cases[] = {
        {"ABCDEF", "%CD%", true, true},
        {"ABCDEF", "AB%", true, true},
        {"ABCDEF", "%EF", true, true},
        {"ABCDEF", "ABCDEF", true, true},
        {"ABCDEF", "ABCDE", true, false},
        {"ABCDEF", "%XY%", true, false},
        {"ABCDEF", "CD%", true, false},
        {"ABAB", "%AB", true, false},  // the first occurrence must end the text
        {"ABAB", "AB%", true, true},
        {"abcdef", "%CD%", false, true},
        {"abcdef", "%CD%", true, false},
        {"abcdef", "ABCDEF", false, true},
        {"AB", "ABC%", true, false},
        {"", "", true, true},
        {"", "%", true, true},
        {"ABC", "%", true, true},
        {"ABC", "%%", true, true},
        {"A%B", "A%B", true, true},  // a "%" inside the pattern is a plain character
        {"AXB", "A%B", true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, GoMatchPattern(c.text, c.pattern, c.caseSensitive))
            << c.text << " / " << c.pattern << " / " << c.caseSensitive;
    }
    EXPECT_FALSE(GoMatchPattern(nullptr, "%", true));
    EXPECT_FALSE(GoMatchPattern("A", nullptr, true));
}

TEST(GoMatchPattern, LongTextsAreNotCut)
{
    // The text of 306 characters and the pattern of 157 must be compared whole: the extra X has to
    // make the match fail, so neither may be shortened first.
    const std::string text = std::string(300, 'a') + "needle";
    const std::string pattern = "%" + std::string(150, 'A') + "NEEDLE";
    EXPECT_TRUE(GoMatchPattern(text.c_str(), pattern.c_str(), false));
    EXPECT_FALSE(GoMatchPattern(text.c_str(), (pattern + "X").c_str(), false));
}

}  // namespace
