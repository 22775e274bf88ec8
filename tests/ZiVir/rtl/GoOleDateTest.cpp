/*
 * Tests the conversion between broken-down date-time values and OLE automation dates, where a
 * double counts days from 1899-12-30 and its fraction is the time of day. A shared table checks
 * that each pair converts exactly in both directions. Further tests pin rounding to the nearest
 * second, the range limits, and month lengths. Invalid input gives 0.0 in one direction and an
 * all-zero value in the other.
 */
#include "ZiVir/rtl/time/GoOleDate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Sets the six date-time fields. The reserved bytes keep whatever default construction gives; they
// are only checked on converter output.
PvDateTime Make(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    PvDateTime value;
    value.year = static_cast<WORD>(year);
    value.month = static_cast<WORD>(month);
    value.day = static_cast<WORD>(day);
    value.hour = static_cast<WORD>(hour);
    value.minute = static_cast<WORD>(minute);
    value.second = static_cast<WORD>(second);
    return value;
}

// Compares the six fields and requires every reserved byte of the converted value to be zero. The
// OLE date is streamed into each failure so the failing case can be identified.
void ExpectSame(const PvDateTime& expected, const PvDateTime& actual, double date)
{
    EXPECT_EQ(expected.year, actual.year) << date;
    EXPECT_EQ(expected.month, actual.month) << date;
    EXPECT_EQ(expected.day, actual.day) << date;
    EXPECT_EQ(expected.hour, actual.hour) << date;
    EXPECT_EQ(expected.minute, actual.minute) << date;
    EXPECT_EQ(expected.second, actual.second) << date;
    for (BYTE b : actual.reserved) EXPECT_EQ(0, b);
}

TEST(GoOleDate, BothWaysTable)
{
    // For -1.25 the integer part goes back one day to 1899-12-29, and the fraction 0.25 then adds
    // 6 hours forward, not 18 back.
    const struct {
        PvDateTime value;
        double date;
    } cases[] = {
        {Make(1899, 12, 30), 0.0},
        {Make(1899, 12, 31), 1.0},
        {Make(1900, 1, 1, 12, 0, 0), 2.5},
        {Make(1899, 12, 29, 6, 0, 0), -1.25},  // the day counts down, the time forward
        {Make(1899, 12, 29), -1.0},
        {Make(2000, 1, 1), 36526.0},
        {Make(2024, 2, 29, 18, 0, 0), 45351.75},
        {Make(100, 1, 1), -657434.0},
        {Make(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(c.date, DateTimeToOleDate(c.value)) << c.date;
        // The output starts filled with non-zero fields, so a converter that leaves any field
        // unwritten fails the comparison.
        PvDateTime out = Make(1, 2, 3, 4, 5, 6);
        ExpectSame(c.value, OleDateToDateTime(out, c.date), c.date);
    }
}

TEST(GoOleDate, RoundsToTheSecond)
{
    PvDateTime out;
    // 0.6 s past noon rounds up to 12:00:01. 0.9999999 days is under 0.01 s short of midnight, so
    // it rounds into the next day. -1.9999999 is 1899-12-29 plus almost 24 hours, which rounds to
    // 1899-12-30 00:00.
    ExpectSame(Make(1899, 12, 30, 12, 0, 1), OleDateToDateTime(out, 0.5 + 0.6 / 86400.0), 0.5);
    ExpectSame(Make(1899, 12, 31), OleDateToDateTime(out, 0.9999999), 0.9999999);
    ExpectSame(Make(1899, 12, 30), OleDateToDateTime(out, -1.9999999), -1.9999999);
    // The lowest whole day, -657434 (0100-01-01), still accepts a forward fraction; here it gives
    // noon.
    ExpectSame(Make(100, 1, 1, 12, 0, 0), OleDateToDateTime(out, -657434.5), -657434.5);
}

TEST(GoOleDate, RejectedValues)
{
    // Each value breaks one rule: month 13, Feb 29 in a non-leap year, day 0, year below 100, year
    // above 9999, hour 24, minute 60. The rejection value 0.0 is also the valid date 1899-12-30
    // 00:00.
    for (const PvDateTime& bad : {Make(2023, 13, 1), Make(2023, 2, 29), Make(2023, 1, 0), Make(99, 12, 31),
                                  Make(10000, 1, 1), Make(2023, 1, 1, 24, 0, 0), Make(2023, 1, 1, 0, 60, 0)}) {
        EXPECT_EQ(0.0, DateTimeToOleDate(bad)) << bad.year << "-" << bad.month << "-" << bad.day;
    }
    // These are one day below and one day above the table's limits, plus NaN and infinity. The
    // prefilled output must come back fully zeroed, not left as it was.
    for (double date :
         {-657435.0, 2958466.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        PvDateTime out = Make(2000, 1, 1, 1, 1, 1);
        ExpectSame(PvDateTime{}, OleDateToDateTime(out, date), date);
    }
}

TEST(GoOleDate, DaysInMonth)
{
    // 1900 is a century year not divisible by 400, so February has 28 days; 2000 is divisible by
    // 400, so it has 29. Months outside 1 to 12 give 0.
    const struct {
        int year, month, days;
    } cases[] = {
        {1900, 2, 28}, {2000, 2, 29},  {2024, 2, 29}, {2023, 2, 28}, {2023, 1, 31},
        {2023, 4, 30}, {2023, 12, 31}, {2023, 0, 0},  {2023, 13, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(c.days, GetDaysInMonth(c.year, c.month)) << c.year << "-" << c.month;
}

}  // namespace
