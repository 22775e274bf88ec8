/*
 * Checks CGoTime, a time of day held as a count of seconds. The tests cover the field getters and
 * the reduction of any seconds value into 0..86399. They also cover formatting with pictures whose
 * h, H, m, s and t runs choose each field and its padding, and parsing such text back. The AM and
 * PM designators come from GoGetLocaleData, so expected text is built from the locale instead of
 * being fixed.
 */
#include "ZiVir/rtl/time/GoTime.h"

#include "ZiVir/rtl/time/GoLocaleData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// SetTime stores hour*3600 + minute*60 + second, so At(13, 5, 9) gives 46800 + 300 + 9 = 47109.
CGoTime At(LONG hour, LONG minute, LONG second)
{
    CGoTime time;
    time.SetTime(hour, minute, second);
    return time;
}

TEST(GoTime, Fields)
{
    const CGoTime time = At(13, 5, 9);
    EXPECT_EQ(47109, time.GetSeconds());
    EXPECT_EQ(13, time.GetHour());
    EXPECT_EQ(5, time.GetMinute());
    EXPECT_EQ(9, time.GetSecond());
    EXPECT_EQ(90000, At(25, 0, 0).GetSeconds()) << "no range check";

    struct Case {
        LONG in;
        LONG out;
    };
    // SetSeconds reduces modulo 86400 into 0..86399, negatives included: 90000 becomes 3600, -1
    // becomes 86399, and -86401 also becomes 86399.
    const Case reductions[] = {{0, 0}, {86399, 86399}, {86400, 0}, {90000, 3600}, {-1, 86399}, {-86401, 86399}};
    for (const Case& c : reductions) {
        CGoTime reduced;
        EXPECT_TRUE(reduced.SetSeconds(c.in));
        EXPECT_EQ(c.out, reduced.GetSeconds()) << c.in;
    }

    CGoTime now;
    now.SetToNow();
    EXPECT_GE(now.GetSeconds(), 0);
    EXPECT_LE(now.GetSeconds(), 86400);
}

TEST(GoTime, FormatTable)
{
    const GoLocaleData& locale = GoGetLocaleData();
    struct Case {
        CGoTime time;
        const char* picture;
        std::string expected;
    };
    const Case cases[] = {
        {At(13, 5, 9), "h:mm:ss tt", "1:05:09 " + locale.pmDesignator},
        {At(13, 5, 9), "HH:mm", "13:05"},
        {At(1, 2, 3), "H:m:s", "1:2:3"},
        {At(1, 2, 3), "HH:mm:ss", "01:02:03"},
        {At(1, 2, 3), "HHH.mmm.sss", "1.2.3"},
        {At(0, 30, 0), "hh:mm t", "12:30 " + locale.amDesignator},
        {At(12, 0, 0), "h tt", "12 " + locale.pmDesignator},
        {At(11, 59, 59), "tt", locale.amDesignator},
        {At(23, 0, 0), "hh HH", "11 23"},
        {At(10, 0, 0), "H:mm !", "10:00 !"},
        {CGoTime(86400), "HH:mm:ss", "24:00:00"},
    };
    // Each picture writes into a fresh "stale" string, which must hold only the new result. Runs
    // longer than two letters act as a single letter ("HHH" gives "1"), and h shows 12 for hours 0
    // and 12. A constructed 86400 formats as 24:00:00 because the constructor does not reduce.
    for (const Case& c : cases) {
        CGoString text = "stale";
        EXPECT_STREQ(c.expected.c_str(), c.time.Format(text, c.picture)) << c.picture;
    }
    CGoString text = "kept";
    // An empty or null picture returns null and leaves the string as it was.
    EXPECT_EQ(nullptr, At(1, 2, 3).Format(text, ""));
    EXPECT_EQ(nullptr, At(1, 2, 3).Format(text, nullptr));
    EXPECT_EQ("kept", text);
}

TEST(GoTime, ParseTable)
{
    const GoLocaleData& locale = GoGetLocaleData();
    struct Case {
        std::string text;
        const char* picture;
        LONG seconds;
    };
    std::vector<Case> cases = {
        {"23:59:59", "HH:mm:ss", 86399},
        // a field the picture lacks counts as 0
        {"7:5", "H:m", 7 * 3600 + 5 * 60},
        {"123:4", "H:m", 123 * 3600 + 4 * 60},
        {"0830", "HHmm", 8 * 3600 + 30 * 60},
        {"", "HH:mm", 0},
    };
    // Locales without designators (German, for one) cannot tell the halves of the day apart.
    if (!locale.amDesignator.empty() && !locale.pmDesignator.empty() && locale.amDesignator != locale.pmDesignator) {
        cases.push_back({"1:05:09 " + locale.pmDesignator, "h:mm:ss tt", 13 * 3600 + 5 * 60 + 9});
        cases.push_back({"12:00:00 " + locale.amDesignator, "h:mm:ss tt", 0});
        cases.push_back({"12:30 " + locale.pmDesignator, "h:mm tt", 12 * 3600 + 30 * 60});
        cases.push_back({"9:15 " + locale.amDesignator, "h:mm tt", 9 * 3600 + 15 * 60});
    }
    // Each parse starts from 999, so a result of 0 proves the field was written. Hours are not
    // limited to 23 ("123:4"), a picture with no separators splits "0830" into 8 and 30, and 12 AM
    // reads as hour 0 while 12 PM reads as 12.
    for (const Case& c : cases) {
        CGoTime time(999);
        EXPECT_TRUE(time.Parse(c.text.c_str(), c.picture)) << c.text;
        EXPECT_EQ(c.seconds, time.GetSeconds()) << c.text;
    }
    CGoTime time(5);
    // A failed parse, whether for an empty picture or for null text, keeps the earlier 5 seconds.
    EXPECT_FALSE(time.Parse("1:2:3", ""));
    EXPECT_FALSE(time.Parse(nullptr, "H:m:s"));
    EXPECT_EQ(5, time.GetSeconds());

    // The locale's own time picture reads back.
    CGoString text;
    // Neither call is given a picture, so both use the locale's; At(15, 4, 5) is 54245 seconds.
    At(15, 4, 5).Format(text);
    EXPECT_TRUE(time.Parse(text.c_str())) << text;
    EXPECT_EQ(At(15, 4, 5), time) << text;
}

}  // namespace
