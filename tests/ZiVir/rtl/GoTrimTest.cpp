/*
 * Table-driven checks that the trim routines strip only spaces, with the leading trim shifting the
 * text inside the buffer it is given and returning that same pointer, and that GoStrDup returns a
 * separate, equal copy, or null for null.
 */
#include "ZiVir/rtl/text/GoTrim.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

TEST(GoTrim, Table)
{
    struct Case {
        const char* text;
        const char* leading;
        const char* trailing;
        const char* both;
    };
    const Case cases[] = {
        {"  ab c  ", "ab c  ", "  ab c", "ab c"},
        {"abc", "abc", "abc", "abc"},
        {"    ", "", "", ""},
        {"", "", "", ""},
        {"\tab\t ", "\tab\t ", "\tab\t", "\tab\t"},  // only blanks count
    };
    for (const Case& c : cases) {
        // Each routine gets its own copy because the leading trim's result is checked by reading
        // its buffer back after the call.
        std::string a = c.text, b = c.text, d = c.text;
        EXPECT_EQ(a.data(), GoTrimLeadingBlanks(a.data()));
        EXPECT_STREQ(c.leading, a.c_str()) << '"' << c.text << '"';
        EXPECT_STREQ(c.trailing, GoTrimTrailingBlanks(b.data())) << '"' << c.text << '"';
        EXPECT_STREQ(c.both, GoTrim(d.data())) << '"' << c.text << '"';
    }
    EXPECT_EQ(nullptr, GoTrim(nullptr));
}

TEST(GoStrDup, CopiesOrGivesNull)
{
    const char original[] = "copy me";
    // The copy is held in unique_ptr<char[]>, which releases it with delete[].
    std::unique_ptr<char[]> copy(GoStrDup(original));
    ASSERT_NE(nullptr, copy);
    EXPECT_NE(original, copy.get());
    EXPECT_STREQ(original, copy.get());
    EXPECT_EQ(nullptr, GoStrDup(nullptr));
}

}  // namespace
