/*
 * Tests number text helpers: formatting integers and doubles with separators taken from a
 * caller-built lconv, lenient parsing that picks a number out of surrounding text, and strto-style
 * conversions that clamp at their type's bounds. The last test switches only the calling thread to
 * a comma locale to check that the results stay the same.
 */
#include "ZiVir/rtl/text/GoNumberText.h"

#include <gtest/gtest.h>

#include <locale.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

// Sets only the decimal point and thousands separator, leaving every other field zero or null; the
// strings must outlive the record, which literals do.
std::lconv Separators(const char* point, const char* thousands)
{
    std::lconv record{};
    record.decimal_point = const_cast<char*>(point);
    record.thousands_sep = const_cast<char*>(thousands);
    return record;
}

TEST(GoFormatInteger, Table)
{
    const std::lconv comma = Separators(".", ",");
    const std::lconv none = Separators(".", "");
    struct Case {
        LONG value;
        bool showZero;
        bool grouping;
        const std::lconv* locale;
        const char* expected;
    };
    // With showZero false a zero gives empty text; grouping puts a separator every three digits
    // from the right, and an empty separator gives none. The LONG minimum comes out whole though
    // its magnitude does not fit a positive LONG.
    const Case cases[] = {
        {0, false, false, &comma, ""},
        {0, true, false, &comma, "0"},
        {0, true, true, &comma, "0"},
        {1234, false, true, &comma, "1,234"},
        {1234, false, false, &comma, "1234"},
        {123, false, true, &comma, "123"},
        {-123, false, true, &comma, "-123"},
        {-1234567, false, true, &comma, "-1,234,567"},
        {123456, false, true, &comma, "123,456"},
        {std::numeric_limits<LONG>::min(), false, true, &comma, "-2,147,483,648"},
        {1234567, false, true, &none, "1234567"},
    };
    for (const Case& c : cases) {
        // Seeding with stale shows the result replaces the string, even when the result is empty.
        std::string text = "stale";
        GoFormatInteger(c.value, text, c.showZero, c.grouping, *c.locale);
        EXPECT_EQ(c.expected, text) << c.value;
    }
}

TEST(GoFormatDouble, Table)
{
    const std::lconv english = Separators(".", ",");
    const std::lconv german = Separators(",", ".");
    struct Case {
        double value;
        int decimals;
        bool showZero;
        bool grouping;
        const std::lconv* locale;
        const char* expected;
    };
    // Rounding may carry into a new group, as 999.999 becomes 1,000.00; negative decimals act as
    // zero; zero prints 0 only with showZero, 1e-21 also gives empty text, yet -0.001 keeps its
    // sign as -0.00.
    const Case cases[] = {
        {2.5, 2, false, false, &english, "2.50"},
        {0.05, 2, false, false, &english, "0.05"},
        {-1234.5, 1, false, true, &english, "-1,234.5"},
        {1234567.891, 2, false, true, &german, "1.234.567,89"},
        {3.7, 0, false, false, &english, "4"},
        {0.0, 2, true, false, &english, "0"},
        {0.0, 2, false, false, &english, ""},
        {1e-21, 2, false, false, &english, ""},
        {-0.001, 2, false, false, &english, "-0.00"},
        {999.999, 2, false, true, &english, "1,000.00"},
        {12.4, -3, false, false, &english, "12"},
    };
    for (const Case& c : cases) {
        std::string text = "stale";
        GoFormatDouble(c.value, text, c.decimals, c.showZero, c.grouping, *c.locale);
        EXPECT_EQ(c.expected, text) << c.value << " / " << c.decimals;
    }
    std::string huge;
    GoFormatDouble(std::numeric_limits<double>::max(), huge, 400, false, false, english);
    // The largest double has 309 integer digits; with 400 decimals asked, the length 309 + 1 + 340
    // shows the decimals are capped at 340.
    EXPECT_EQ(309u + 1u + 340u, huge.size());
}

TEST(GoParseInteger, Table)
{
    struct Case {
        const char* text;
        int expected;
    };
    // Digits are gathered across other characters: a minus counts when digits follow it, so 0-7
    // gives -7 and 5- gives 5, and out-of-range values clamp to the int bounds.
    const Case cases[] = {
        {"1,234", 1234},
        {"a-3", -3},
        {"5-", 5},
        {"", 0},
        {"-", 0},
        {"0-7", -7},
        {"12 34", 1234},
        {"99999999999", std::numeric_limits<int>::max()},
        {"-99999999999", std::numeric_limits<int>::min()},
    };
    for (const Case& c : cases) EXPECT_EQ(c.expected, GoParseInteger(c.text)) << c.text;
    EXPECT_EQ(0, GoParseInteger(nullptr));
}

TEST(GoParseDouble, Table)
{
    struct Case {
        const char* text;
        double expected;
    };
    // Unlike GoParseInteger, a minus after a digit ends the number here, so 1-2 gives 1.
    const Case cases[] = {
        {"1,234.5", 1234.5}, {"abc-2.5x", -2.5}, {"+3", 3.0}, {"", 0.0}, {"EUR 12.25", 12.25}, {"1-2", 1.0},
    };
    for (const Case& c : cases) EXPECT_DOUBLE_EQ(c.expected, GoParseDouble(c.text)) << c.text;
    EXPECT_EQ(0.0, GoParseDouble(nullptr));
}

TEST(GoStrToNumber, CLibraryForms)
{
    // Like strtol: leading blanks and one sign are taken, trailing text is ignored, and
    // out-of-range values clamp; two signs give 0.
    EXPECT_EQ(-12, GoStrToLong(" \t-12abc"));
    EXPECT_EQ(7, GoStrToLong("+7"));
    EXPECT_EQ(0, GoStrToLong("abc"));
    EXPECT_EQ(0, GoStrToLong("--1"));
    EXPECT_EQ(std::numeric_limits<LONG>::max(), GoStrToLong("99999999999999999999999"));
    EXPECT_EQ(std::numeric_limits<LONG>::min(), GoStrToLong("-2147483649"));
    EXPECT_EQ(std::numeric_limits<LONG>::min(), GoStrToLong("-2147483648"));

    // As with strtoul, -1 is negated in the unsigned type, giving the largest 32-bit value.
    EXPECT_EQ(0xFFFFFFFFu, GoStrToULong("-1"));
    EXPECT_EQ(0xFFFFFFFFu, GoStrToULong("4294967296"));
    EXPECT_EQ(4294967295u, GoStrToULong("4294967295"));
    EXPECT_EQ(42u, GoStrToULong("42,"));

    EXPECT_EQ(std::numeric_limits<LONGLONG>::min(), GoStrToInt64("-9223372036854775808"));
    EXPECT_EQ(std::numeric_limits<LONGLONG>::max(), GoStrToInt64("9223372036854775808"));
    EXPECT_EQ(18446744073709551615ULL, GoStrToUInt64("18446744073709551615"));
    EXPECT_EQ(18446744073709551615ULL, GoStrToUInt64("18446744073709551616"));

    EXPECT_DOUBLE_EQ(2.5, GoStrToDouble("  +2.5xyz"));
    EXPECT_DOUBLE_EQ(-1e10, GoStrToDouble("-1e10"));
    EXPECT_EQ(HUGE_VAL, GoStrToDouble("1e400"));
    EXPECT_EQ(-HUGE_VAL, GoStrToDouble("-123456e999"));
    EXPECT_EQ(0.0, GoStrToDouble("1e-400"));
    EXPECT_EQ(0.0, GoStrToDouble("+-1"));
    EXPECT_EQ(0.0, GoStrToDouble("x1"));
    EXPECT_EQ(0.0, GoStrToDouble(nullptr));
    EXPECT_EQ(0, GoStrToLong(nullptr));
}

// Sets a locale for the calling thread only, for as long as it lives.
class ScopedThreadLocale {
public:
    // If newlocale fails, the thread's locale stays as it was and IsActive reports false;
    // uselocale hands back the previous setting for the destructor to restore.
    explicit ScopedThreadLocale(const char* name)
        : m_locale(newlocale(LC_ALL_MASK, name, static_cast<locale_t>(nullptr)))
    {
        if (m_locale) m_previous = uselocale(m_locale);
    }
    ~ScopedThreadLocale()
    {
        if (!m_locale) return;
        uselocale(m_previous);
        freelocale(m_locale);
    }
    // Copies are deleted because two owners would restore and free the same locale twice.
    ScopedThreadLocale(const ScopedThreadLocale&) = delete;
    ScopedThreadLocale& operator=(const ScopedThreadLocale&) = delete;
    bool IsActive() const { return m_locale != nullptr; }

private:
    locale_t m_locale;
    locale_t m_previous = nullptr;
};

TEST(GoNumberText, SameTextsUnderACommaLocale)
{
    ScopedThreadLocale german("de_DE.UTF-8");
    if (!german.IsActive()) GTEST_SKIP() << "locale de_DE.UTF-8 is not installed";
    // With the thread's decimal point a comma, the checks below show parsing still takes . and
    // formatting uses only the separators it is given.
    ASSERT_EQ(',', localeconv()->decimal_point[0]) << "the locale is in effect for the C library";

    EXPECT_DOUBLE_EQ(2.5, GoStrToDouble("2.5"));
    EXPECT_DOUBLE_EQ(1234.5, GoParseDouble("1,234.5"));
    std::string text;
    GoFormatDouble(2.5, text, 2, false, false, Separators(".", ""));
    EXPECT_EQ("2.50", text);
}

}  // namespace
