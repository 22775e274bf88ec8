/*
 * Tests CGoDate, a calendar date kept as a day number that follows the Julian calendar up to 4
 * October 1582 and the Gregorian calendar from 15 October 1582. Fixed dates are checked for their
 * day number, weekday, day of year and packed form, and a walk over seven centuries reads every
 * day back. Further tables cover field changes that clamp the day, ISO week codes checked against
 * the C library, and formatting and parsing with the locale's names and pictures. A failed
 * SetDate, AddYears or Parse leaves day number 0, the invalid date.
 */
#include "ZiVir/rtl/time/GoDate.h"

#include "ZiVir/rtl/time/GoLocaleData.h"

#include <gtest/gtest.h>

#include <ctime>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Ymd {
    LONG year;
    LONG month;
    LONG day;
};

Ymd Split(const CGoDate& date)
{
    Ymd ymd{};
    date.GetYearMonthDay(&ymd.year, &ymd.month, &ymd.day);
    return ymd;
}

void ExpectDate(const CGoDate& date, LONG year, LONG month, LONG day, const std::string& what)
{
    const Ymd ymd = Split(date);
    EXPECT_EQ(year, ymd.year) << what;
    EXPECT_EQ(month, ymd.month) << what;
    EXPECT_EQ(day, ymd.day) << what;
}

TEST(GoDate, DayNumberTable)
{
    struct Case {
        LONG year, month, day;
        LONG dayNumber;
        LONG dayOfWeek;  // 0 Monday
        LONG dayOfYear;
    };
    // The day numbers are Julian Day Numbers: 1 January 2000 is 2451545 and 1 January 1970 is
    // 2440588.
    const Case cases[] = {
        {2000, 1, 1, 2451545, 5, 1},     {1900, 1, 1, 2415021, 0, 1},   {1582, 10, 4, 2299160, 3, 277},
        {1582, 10, 15, 2299161, 4, 288}, {2014, 3, 17, 2456734, 0, 76}, {2000, 2, 29, 2451604, 1, 60},
        {2000, 12, 31, 2451910, 6, 366}, {1970, 1, 1, 2440588, 3, 1},   {1, 1, 1, 1721424, 5, 1},
        {9999, 12, 31, 5373484, 4, 365},
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.year) + "-" + std::to_string(c.month) + "-" + std::to_string(c.day);
        CGoDate date;
        ASSERT_TRUE(date.SetDate(c.year, c.month, c.day)) << what;
        EXPECT_EQ(c.dayNumber, date.GetDayNumber()) << what;
        EXPECT_EQ(c.dayOfWeek, date.DayOfWeek()) << what;
        // DayOfYear goes by month and day, not by days elapsed: 4 and 15 October 1582 are
        // consecutive days yet give 277 and 288, the second being the 273 days of January to
        // September plus 15.
        EXPECT_EQ(c.dayOfYear, date.DayOfYear()) << what;
        ExpectDate(CGoDate(c.dayNumber), c.year, c.month, c.day, what);
        // The year fills the high 16 bits and the month and day one byte each, so 2014-3-17 packs
        // to 2014*65536 + 3*256 + 17 = 131990289.
        EXPECT_EQ(c.year * 65536 + c.month * 256 + c.day, date.GetPackedDate()) << what;
    }
}

TEST(GoDate, EveryDayReadsBack)
{
    // From 1 March 1500 (Julian) to the end of 2200, one day after another.
    CGoDate start(1500, 3, 1);
    CGoDate end(2200, 12, 31);
    ASSERT_TRUE(start.IsValid() && end.IsValid());
    Ymd previous = Split(start);
    for (LONG n = start.GetDayNumber() + 1; n <= end.GetDayNumber(); ++n) {
        const Ymd ymd = Split(CGoDate(n));
        const bool nextDay = ymd.year == previous.year && ymd.month == previous.month && ymd.day == previous.day + 1;
        const bool nextMonth = ymd.year == previous.year && ymd.month == previous.month + 1 && ymd.day == 1;
        const bool nextYear = ymd.year == previous.year + 1 && ymd.month == 1 && ymd.day == 1 && previous.month == 12;
        const bool calendarChange = n == 2299161;  // 4 October 1582 is followed by 15 October
        ASSERT_TRUE(nextDay || nextMonth || nextYear || calendarChange) << n;
        // Reading the fields back must also give the same day number, so no two numbers in the
        // range share a date.
        ASSERT_EQ(n, CGoDate(ymd.year, ymd.month, ymd.day).GetDayNumber()) << n;
        previous = ymd;
    }
}

TEST(GoDate, InvalidDatesGiveZero)
{
    const Ymd cases[] = {
        {2001, 2, 29}, {1900, 2, 29}, {0, 1, 1},    {-5, 1, 1},    {2000, 13, 1},
        {2000, 0, 1},  {2000, 4, 31}, {2000, 1, 0}, {2000, 1, 32}, {2147483647, 12, 31},
    };
    for (const Ymd& c : cases) {
        // Starts from a valid date, so the checks show that a refused SetDate clears the value
        // rather than keeping 2000-1-1.
        CGoDate date(2000, 1, 1);
        EXPECT_FALSE(date.SetDate(c.year, c.month, c.day)) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(0, date.GetDayNumber());
        EXPECT_FALSE(date.IsValid());
    }
    EXPECT_TRUE(CGoDate(2000, 2, 29).IsValid());
    EXPECT_TRUE(CGoDate::IsLeapYear(2000));
    EXPECT_FALSE(CGoDate::IsLeapYear(1900));
    EXPECT_EQ(366, CGoDate::DaysInYear(2004));
    EXPECT_EQ(365, CGoDate::DaysInYear(2100));
}

TEST(GoDate, CalendarGapDaysCountAsJulian)
{
    // 5 to 14 October 1582 do not exist in the Gregorian calendar.
    CGoDate date(1582, 10, 5);
    ASSERT_TRUE(date.IsValid());
    // The gap days are read as Julian dates and come out ten days later in the Gregorian calendar.
    ExpectDate(date, 1582, 10, 15, "5 October 1582");
    ExpectDate(CGoDate(1582, 10, 14), 1582, 10, 24, "14 October 1582");
}

TEST(GoDate, FieldChangesTable)
{
    enum class Op { SetYear, SetMonth, AddYears, AddMonths, SetDay };
    struct Case {
        Ymd from;
        Op op;
        LONG argument;
        Ymd expected;
    };
    // Month changes clamp the day to the new month's length: 31 March 2003 minus 25 months lands
    // in February 2001, which has 28 days. SetMonth past 12 carries into the next year, so month
    // 14 of 2003 is February 2004.
    const Case cases[] = {
        {{2004, 1, 31}, Op::AddMonths, 1, {2004, 2, 29}},
        {{2003, 1, 31}, Op::AddMonths, 1, {2003, 2, 28}},
        {{2003, 12, 15}, Op::AddMonths, 1, {2004, 1, 15}},
        {{2003, 1, 15}, Op::AddMonths, -1, {2002, 12, 15}},
        {{2003, 3, 31}, Op::AddMonths, -25, {2001, 2, 28}},
        {{2003, 3, 15}, Op::SetMonth, 14, {2004, 2, 15}},
        {{2003, 3, 15}, Op::SetMonth, 12, {2003, 12, 15}},
        {{2003, 3, 31}, Op::SetMonth, 4, {2003, 4, 30}},
        {{2004, 2, 29}, Op::SetYear, 2005, {2005, 2, 28}},
        {{2004, 2, 29}, Op::SetYear, 2008, {2008, 2, 29}},
        {{2004, 2, 29}, Op::AddYears, 1, {2005, 2, 28}},
        {{2004, 2, 29}, Op::AddYears, 4, {2008, 2, 29}},
        {{2004, 2, 10}, Op::SetDay, 29, {2004, 2, 29}},
        {{2003, 2, 10}, Op::SetDay, 29, {2003, 2, 10}},  // February 2003 has no 29th
        {{2003, 2, 10}, Op::SetDay, 0, {2003, 2, 10}},
    };
    for (const Case& c : cases) {
        CGoDate date(c.from.year, c.from.month, c.from.day);
        switch (c.op) {
        case Op::SetYear: EXPECT_TRUE(date.SetYear(c.argument)); break;
        case Op::SetMonth: EXPECT_TRUE(date.SetMonth(c.argument)); break;
        case Op::AddYears: EXPECT_TRUE(date.AddYears(c.argument)); break;
        case Op::AddMonths: EXPECT_TRUE(date.AddMonths(c.argument)); break;
        // SetDay's result is not checked: a day the month lacks, such as 29 or 0 in February 2003,
        // leaves the date unchanged.
        case Op::SetDay: date.SetDay(c.argument); break;
        }
        ExpectDate(date, c.expected.year, c.expected.month, c.expected.day,
                   std::to_string(static_cast<int>(c.op)) + " " + std::to_string(c.argument));
    }
    CGoDate date(2003, 3, 15);
    // A refused SetMonth keeps the date, while the overflowing AddYears below clears it to day
    // number 0.
    EXPECT_FALSE(date.SetMonth(-1));
    ExpectDate(date, 2003, 3, 15, "negative month refused");
    EXPECT_FALSE(date.AddYears(2147483647));
    EXPECT_EQ(0, date.GetDayNumber());
}

TEST(GoDate, WeekCodesAreIsoWeeks)
{
    // A week code is the ISO week-numbering year times 100 plus the week: Friday 1 January 2010
    // lies in week 53 of 2009, and Monday 4 January 2010 starts week 1.
    EXPECT_EQ(200953, CGoDate(2010, 1, 1).GetWeekCode());
    EXPECT_EQ(201001, CGoDate(2010, 1, 4).GetWeekCode());
    EXPECT_EQ(53, CGoDate::GetWeeksInYear(2009));
    EXPECT_EQ(52, CGoDate::GetWeeksInYear(2010));
    EXPECT_EQ(53, CGoDate::GetWeeksInYear(2020));

    CGoDate first;
    CGoDate last;
    CGoDate::GetWeekBoundsOf(2010, 1, &first, &last);
    ExpectDate(first, 2010, 1, 4, "week 1 of 2010");
    ExpectDate(last, 2010, 1, 10, "week 1 of 2010");
    CGoDate::GetWeekBoundsOf(2009, 53, &first, &last);
    ExpectDate(first, 2009, 12, 28, "week 53 of 2009");

    CGoDate(2010, 1, 1).GetWeekBounds(&first, &last);
    ExpectDate(first, 2009, 12, 28, "week of 1 January 2010");
    ExpectDate(last, 2010, 1, 3, "week of 1 January 2010");
    // Goes by the date's ISO week year, 2009 here, whose week 1 starts on Monday 29 December 2008.
    ExpectDate(CGoDate(CGoDate(2010, 1, 1).GetFirstDayOfWeekOne()), 2008, 12, 29, "week one of 2009");

    std::vector<LONG> codes{1, 2, 3};
    // The vector is replaced, not appended to: the 1, 2, 3 put in before are gone, and an invalid
    // month returns 0 and leaves the vector empty.
    EXPECT_EQ(5, CGoDate::GetWeeksOfMonth(2010, 1, codes));
    EXPECT_EQ((std::vector<LONG>{200953, 201001, 201002, 201003, 201004}), codes);
    EXPECT_EQ(0, CGoDate::GetWeeksOfMonth(2010, 13, codes));
    EXPECT_TRUE(codes.empty());

    // A key day of Monday puts a week in the year of its Monday.
    LONG weekYear = 0;
    LONG week = 0;
    EXPECT_EQ(2009, CGoDate(2010, 1, 1).GetWeekOfYear(&weekYear, &week, 0));
    EXPECT_EQ(2009, weekYear);
    // With Monday as the key day, week 1 of 2009 starts on Monday 5 January, so the week from 28
    // December 2009 is week 52 where the ISO rule gives 53.
    EXPECT_EQ(52, week);
    EXPECT_EQ(2010, CGoDate(2010, 1, 4).GetWeekOfYear(&weekYear, &week, 0));
    EXPECT_EQ(1, week);

    // Every day of 1990 to 2040 against the C library's ISO week.
    for (LONG n = CGoDate(1990, 1, 1).GetDayNumber(); n <= CGoDate(2040, 12, 31).GetDayNumber(); ++n) {
        const CGoDate date(n);
        std::tm fields{};
        fields.tm_year = date.GetYear() - 1900;
        fields.tm_mon = date.GetMonth() - 1;
        fields.tm_mday = date.GetDay();
        fields.tm_hour = 12;
        // The round trip through timegm and gmtime_r fills tm_wday and tm_yday, which strftime's
        // %G and %V need to give the ISO year and week, such as "200953".
        const std::time_t t = timegm(&fields);
        std::tm normalised{};
        gmtime_r(&t, &normalised);
        char iso[16];
        std::strftime(iso, sizeof(iso), "%G%V", &normalised);
        ASSERT_EQ(std::stol(iso), date.GetWeekCode()) << n;
    }
}

TEST(GoDate, FormatTable)
{
    const GoLocaleData& locale = GoGetLocaleData();
    const CGoDate march(2007, 3, 5);  // a Monday
    struct Case {
        const char* picture;
        std::string expected;
    };
    // d and M (or m) give unpadded numbers, dd and MM pad to two digits, yy gives the last two
    // digits of the year, y the last one, and yyy or yyyyy the full year. gg writes nothing here,
    // D and brackets are copied, and the name arrays start at Monday and January.
    const Case cases[] = {
        {"dd.MM.yyyy", "05.03.2007"},
        {"d.M.yy", "5.3.07"},
        {"d/m/y", "5/3/7"},
        {"yyy", "2007"},
        {"yyyyy", "2007"},
        {"ggyyyy-MM-dd", "2007-03-05"},
        {"D ddd", "D " + locale.dayAbbreviations[0]},
        {"dddd, d MMMM", locale.dayNames[0] + ", 5 " + locale.monthNames[2]},
        {"MMM", locale.monthAbbreviations[2]},
        {"[d]", "[5]"},
    };
    for (const Case& c : cases) {
        CGoString text = "stale";
        // Format overwrites the string it is given and returns its text; an empty or null picture
        // returns nullptr and leaves the string as it was.
        EXPECT_STREQ(c.expected.c_str(), march.Format(text, c.picture)) << c.picture;
        EXPECT_EQ(c.expected, text) << c.picture;
    }
    CGoString text = "kept";
    EXPECT_EQ(nullptr, march.Format(text, ""));
    EXPECT_EQ(nullptr, march.Format(text, nullptr));
    EXPECT_EQ("kept", text);
    CGoString year;
    CGoDate(987, 6, 7).Format(year, "yyyy yy y");
    // yyyy pads a three-digit year with a zero, while yy and y take its last two digits and its
    // last digit.
    EXPECT_EQ("0987 87 7", year);

    ASSERT_FALSE(locale.shortDatePicture.empty());
    EXPECT_STREQ(march.Format(text, locale.shortDatePicture.c_str()), march.Format(year));
}

TEST(GoDate, ParseTable)
{
    const GoLocaleData& locale = GoGetLocaleData();
    struct Case {
        std::string text;
        const char* picture;
        Ymd expected;  // year 0: the parse fails
    };
    // Two-digit years go to the 1900s, 07 as well as 47; with no separators, as in yyyyMMdd, the
    // fields take their picture's widths; 31.2.2014 reads cleanly but names no real day, so it
    // fails too.
    const Case cases[] = {
        {"5.3.07", "d.M.yy", {1997, 3, 5}},
        {"5.3.47", "d.M.yy", {1947, 3, 5}},
        {"5.3.2007", "d.M.yyyy", {2007, 3, 5}},
        {"15.10.2014", "d.M.yyyy", {2014, 10, 15}},  // fields grow up to their separator
        {"05.03.2007", "dd.MM.yyyy", {2007, 3, 5}},
        {"2014-10-15", "yyyy-MM-dd", {2014, 10, 15}},
        {"20141015", "yyyyMMdd", {2014, 10, 15}},
        {"5-" + locale.monthAbbreviations[2] + "-2014", "d-MMM-yyyy", {2014, 3, 5}},
        {"5-Xyz-2014", "d-MMM-yyyy", {0, 0, 0}},
        {"31.2.2014", "d.M.yyyy", {0, 0, 0}},
        {"5.3", "d.M", {0, 0, 0}},        // no year
        {"5.2007", "d.yyyy", {0, 0, 0}},  // no month
        {"", "d.M.yy", {0, 0, 0}},
    };
    for (const Case& c : cases) {
        CGoDate date(2000, 1, 1);
        const bool ok = date.Parse(c.text.c_str(), c.picture);
        if (c.expected.year == 0) {
            EXPECT_FALSE(ok) << c.text;
            // A failed parse clears the date to day number 0, although it started as 2000-1-1.
            EXPECT_EQ(0, date.GetDayNumber()) << c.text;
        } else {
            EXPECT_TRUE(ok) << c.text;
            ExpectDate(date, c.expected.year, c.expected.month, c.expected.day, c.text);
        }
    }
    CGoDate date;
    EXPECT_FALSE(date.Parse(nullptr, "d.M.yy"));
    EXPECT_FALSE(date.Parse("5.3.07", ""));

    // The locale's own short date reads back (a two-digit year means 19xx).
    const CGoDate march(1997, 3, 5);
    CGoString text;
    march.Format(text);
    EXPECT_TRUE(date.Parse(text.c_str())) << text;
    EXPECT_EQ(march, date) << text;
}

TEST(GoDate, StreamText)
{
    std::ostringstream text;
    text << CGoDate(2014, 3, 17);
    EXPECT_EQ("17-3-2014", text.str());
}

TEST(GoDate, TodayIsValid)
{
    CGoDate today;
    EXPECT_TRUE(today.SetToToday());
    // Only a lower bound on the year is checked, so the system clock must be set to 2024 or later.
    EXPECT_GE(today.GetYear(), 2024);
}

}  // namespace
