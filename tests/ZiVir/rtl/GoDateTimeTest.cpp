// covers GoDateTime, GoTimeSpan and date-time values in XML documents and the registry
#include "ZiVir/rtl/time/GoDateTime.h"

#include "ZiVir/rtl/system/GoRegKey.h"
#include "ZiVir/rtl/time/GoTimeSpan.h"
#include "ZiVir/rtl/xml/GoXmlDateTimeValues.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestScopedEnv.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <locale>
#include <sstream>
#include <string>

namespace {

// One unit is 100 ns, as TimestampPrecision shows with 100 ns becoming one unit, and a value
// counts units from 1601-1-1 0:00, which formats from 0.
constexpr LONGLONG kSecond = CGoTimeSpan::kUnitsPerSecond;
constexpr LONGLONG kMinute = CGoTimeSpan::kUnitsPerMinute;
constexpr LONGLONG kHour = CGoTimeSpan::kUnitsPerHour;
// 2014-03-17 09:05:07.25
constexpr LONGLONG kSample = 130395207072500000;
// The largest value: it formats as 30828-9-14 2:48:5.4775807, and text one unit later is refused.
constexpr LONGLONG kMax = std::numeric_limits<LONGLONG>::max();

using vmtest::ScopedTimeZone;

// Central European rules in POSIX form.
constexpr const char* kCentralEurope = "CET-1CEST,M3.5.0,M10.5.0/3";

SYSTEMTIME Fields(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int ms = 0)
{
    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(ms);
    return time;
}

// The EXPECT makes a date that FromSystemTime refuses show up as a failure in the calling test.
LONGLONG ValueOf(int year, int month, int day, int hour = 0, int minute = 0, int second = 0)
{
    CGoDateTime value;
    EXPECT_EQ(S_OK, value.FromSystemTime(Fields(year, month, day, hour, minute, second)));
    return value.GetValue();
}

TEST(GoDateTime, TextFormBothWays)
{
    CGoDateTime value;
    // The text form is year-month-day hour:minute:second.fraction with no zero padding, and the
    // fraction is seven digits of units, so .2500000 is 0.25 s.
    ASSERT_EQ(S_OK, value.Parse("2014-3-17 9:5:7.2500000"));
    EXPECT_EQ(kSample, value.GetValue());
    EXPECT_EQ("2014-3-17 9:5:7.2500000", value.Format());
    EXPECT_EQ(2014, value.GetYear());
    EXPECT_EQ(3, value.GetMonth());
    EXPECT_EQ(17, value.GetDay());
    EXPECT_EQ(9, value.GetHour());
    EXPECT_EQ(5, value.GetMinute());
    EXPECT_EQ(7, value.GetSecond());
    EXPECT_EQ(250, value.GetMillisecond());

    // Every value the type can hold comes back from its own text.
    for (LONGLONG sample : {LONGLONG{0}, LONGLONG{1}, kSample + 1234567, kMax}) {
        CGoDateTime written(sample);
        CGoDateTime read;
        ASSERT_EQ(S_OK, read.Parse(written.Format().c_str())) << written.Format();
        EXPECT_EQ(sample, read.GetValue()) << written.Format();
    }
    EXPECT_EQ("1601-1-1 0:0:0.0000000", CGoDateTime(0).Format());
    EXPECT_EQ("30828-9-14 2:48:5.4775807", CGoDateTime(kMax).Format());

    std::ostringstream stream;
    stream << value;
    EXPECT_EQ("17-3-2014 9:5:7", stream.str());
}

TEST(GoDateTime, ParseTable)
{
    // kSample without its 0.25 s fraction, that is, exactly 9:05:07.
    const LONGLONG whole = kSample - 2500000;
    const struct {
        const char* text;
        HRESULT result;
        LONGLONG value;  // when accepted
    } cases[] = {
        {"2014-3-17 9:5:7.2500000", S_OK, kSample},
        {"2014-03-17 09:05:07.2500000", S_OK, kSample},
        // A short fraction counts units, not tenths.
        {"2014-3-17 9:5:7.5", S_OK, whole + 5},
        {"2014-3-17 9:5:7.", S_OK, whole},
        {"2014-3-17 9:5:7.9999999", S_OK, whole + 9999999},
        {"14-3-17 9:5:7.0", E_FAIL, 0},    // year shorter than four characters
        {"2014-3-17 9:5:7", E_FAIL, 0},    // no fraction
        {"2014--17 9:5:7.0", E_FAIL, 0},   // empty month
        {"2014-3- 9:5:7.0", E_FAIL, 0},    // empty day
        {"2014-3-17 9:5:.0", E_FAIL, 0},   // empty second
        {"2014-3-17T9:5:7.0", E_FAIL, 0},  // no blank
        {"", E_FAIL, 0},
        // Fields that would wrap in 16 bits, and fractions of a second or more.
        {"2014-65537-17 9:5:7.0", E_FAIL, 0},
        {"67550-3-17 9:5:7.0", E_FAIL, 0},
        {"2014-3-17 9:5:7.10000000", E_FAIL, 0},
        {"2014-3-17 9:5:7.-5", E_FAIL, 0},
        {"2014-3-17 9:5:7.99999999999999", E_FAIL, 0},
        {"2014-3--1 9:5:7.0", E_FAIL, 0},
        // Well-formed text of a time that does not exist.
        {"2014-13-17 9:5:7.0", E_INVALIDARG, 0},
        {"2014-2-29 9:5:7.0", E_INVALIDARG, 0},
        {"2014-3-17 24:0:0.0", E_INVALIDARG, 0},
        {"1600-12-31 23:59:59.0", E_INVALIDARG, 0},
        {"30828-9-14 2:48:5.4775808", E_INVALIDARG, 0},  // one unit beyond 63 bits
    };
    // Each case starts from 12345, so refused text must leave that value. E_FAIL marks text that
    // cannot be read at all: 65537 and 67550 are 1 and 2014 plus 65536, valid if cut to 16 bits.
    // E_INVALIDARG marks readable text that names no moment the type can hold.
    for (const auto& c : cases) {
        CGoDateTime value(12345);
        EXPECT_EQ(c.result, value.Parse(c.text)) << c.text;
        EXPECT_EQ(c.result == S_OK ? c.value : 12345, value.GetValue()) << c.text;
    }
    CGoDateTime value(12345);
    EXPECT_EQ(E_FAIL, value.Parse(nullptr));
    EXPECT_EQ(12345, value.GetValue());
}

TEST(GoDateTime, TextIgnoresTheProcessLocale)
{
    std::locale german;
    try {
        german = std::locale("de_DE.UTF-8");
    } catch (const std::runtime_error&) {
        // GTEST_SKIP returns from the test body, so nothing below runs when the locale is missing.
        GTEST_SKIP() << "locale de_DE.UTF-8 not installed";
    }
    // Copied into a std::string because the text setlocale returns may be overwritten by the next
    // setlocale call.
    const std::string old = std::setlocale(LC_ALL, nullptr);
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    CGoDateTime value(kSample);
    const CGoString text = value.Format();
    CGoDateTime read;
    const HRESULT parsed = read.Parse("2014-3-17 9:5:7.2500000");
    std::ostringstream stream;
    stream.imbue(german);  // groups thousands: 2014 would become 2.014
    stream << value;
    // Restored before any check, so the German locale is gone before the results are compared.
    std::setlocale(LC_ALL, old.c_str());

    EXPECT_EQ("2014-3-17 9:5:7.2500000", text);
    EXPECT_EQ(S_OK, parsed);
    EXPECT_EQ(kSample, read.GetValue());
    EXPECT_EQ("17-3-2014 9:5:7", stream.str());
}

TEST(GoDateTime, ConversionTable)
{
    ScopedTimeZone utc("UTC0");
    // The OLE values assume a zero offset, since OLE dates are local time. For kSample, day 41715
    // counts from 30 December 1899 as day 0, and 9:05:07 is 32707 of the 86400 seconds in a day;
    // 1601-1-1 lies 109205 days before day 0.
    const struct {
        LONGLONG value;
        SYSTEMTIME fields;
        WORD dayOfWeek;
        double oleDate;  // of the whole seconds
    } cases[] = {
        {0, Fields(1601, 1, 1), 1, -109205.0},
        {94353120000000000, Fields(1899, 12, 30), 6, 0.0},
        {116444736000000000, Fields(1970, 1, 1), 4, 25569.0},
        {125963423999990000, Fields(2000, 2, 29, 23, 59, 59, 999), 2, 36585.0 + 86399.0 / 86400.0},
        {kSample, Fields(2014, 3, 17, 9, 5, 7, 250), 1, 41715.0 + 32707.0 / 86400.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        // SYSTEMTIME both ways.
        const SYSTEMTIME fields = CGoDateTime(c.value).ToSystemTime();
        EXPECT_EQ(c.fields.wYear, fields.wYear);
        EXPECT_EQ(c.fields.wMonth, fields.wMonth);
        EXPECT_EQ(c.fields.wDay, fields.wDay);
        EXPECT_EQ(c.fields.wHour, fields.wHour);
        EXPECT_EQ(c.fields.wMinute, fields.wMinute);
        EXPECT_EQ(c.fields.wSecond, fields.wSecond);
        EXPECT_EQ(c.fields.wMilliseconds, fields.wMilliseconds);
        // wDayOfWeek counts from Sunday as 0, as SYSTEMTIME does, so Monday 17 March 2014 gives 1.
        EXPECT_EQ(c.dayOfWeek, fields.wDayOfWeek);
        EXPECT_EQ(c.value, CGoDateTime(c.fields).GetValue());

        // FILETIME: the same 64 bits split in halves.
        FILETIME fileTime;
        ASSERT_TRUE(SystemTimeToFileTime(&c.fields, &fileTime));
        EXPECT_EQ(static_cast<ULONGLONG>(c.value),
                  (static_cast<ULONGLONG>(fileTime.dwHighDateTime) << 32) | fileTime.dwLowDateTime);

        // OLE dates carry whole seconds only.
        DATE oleDate = -1.0;
        ASSERT_EQ(S_OK, CGoDateTime(c.value).ToOleDateTime(oleDate));
        EXPECT_NEAR(c.oleDate, oleDate, 1e-9);
        CGoDateTime fromOle;
        ASSERT_EQ(S_OK, fromOle.FromOleDateTime(c.oleDate));
        // The OLE round trip drops everything below a second, so kSample comes back as kSample -
        // 2500000.
        EXPECT_EQ(c.value - c.value % kSecond, fromOle.GetValue());
        EXPECT_EQ(c.value - c.value % kSecond, CGoDateTime(c.oleDate).GetValue());
    }

    // Values from 2^63 up are no FILETIME this type can take.
    const FILETIME tooLarge{0, 0x80000000u};
    SYSTEMTIME fields;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &fields));

    CGoDateTime value(kSample);
    // E_FAIL is for a number that is no OLE date at all, E_INVALIDARG for a real date before 1601
    // that the type cannot hold; neither changes the value.
    EXPECT_EQ(E_FAIL, value.FromOleDateTime(-700000.0));  // before the year 100
    EXPECT_EQ(E_FAIL, value.FromOleDateTime(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_EQ(E_INVALIDARG, value.FromOleDateTime(-200000.0));  // a valid date before 1601
    EXPECT_EQ(kSample, value.GetValue());
    DATE oleDate = 1.0;
    EXPECT_EQ(E_FAIL, CGoDateTime(ValueOf(10000, 1, 1)).ToOleDateTime(oleDate));
    // A failed ToOleDateTime still writes 0.0 to its output, where 1.0 stood before.
    EXPECT_EQ(0.0, oleDate);
}

TEST(GoDateTime, TimestampPrecision)
{
    // Nanoseconds are cut to whole units of 100 ns, and S_FALSE reports that something was
    // dropped: 150 ns gives 1 unit and 999999999 gives 9999999, losing 99 ns.
    const struct {
        DWORD nanoseconds;
        HRESULT result;
        LONGLONG units;
    } cases[] = {
        {0, S_OK, 0},
        {100, S_OK, 1},
        {150, S_FALSE, 1},  // 50 ns lost
        {99, S_FALSE, 0},
        {250000000, S_OK, 2500000},
        {999999999, S_FALSE, 9999999},
    };
    for (const auto& c : cases) {
        GoTimestamp stamp{2014, 3, 17, 9, 5, 7, c.nanoseconds};
        CGoDateTime value;
        EXPECT_EQ(c.result, value.FromTimestamp(stamp)) << c.nanoseconds;
        EXPECT_EQ(kSample - 2500000 + c.units, value.GetValue()) << c.nanoseconds;
        const GoTimestamp back = value.ToTimestamp();
        EXPECT_EQ(2014, back.year);
        EXPECT_EQ(17, back.day);
        EXPECT_EQ(7, back.second);
        // ToTimestamp gives the fraction back in nanoseconds, 100 per unit, so the part dropped on
        // the way in does not return.
        EXPECT_EQ(c.units * 100, static_cast<LONGLONG>(back.fraction));
    }

    CGoDateTime value(kSample);
    EXPECT_EQ(E_INVALIDARG, value.FromTimestamp(GoTimestamp{0, 1, 1, 0, 0, 0, 0}));
    EXPECT_EQ(E_INVALIDARG, value.FromTimestamp(GoTimestamp{-5, 1, 1, 0, 0, 0, 0}));
    // A whole second or more in the fraction is no nanosecond count.
    EXPECT_EQ(E_INVALIDARG, value.FromTimestamp(GoTimestamp{2014, 3, 17, 9, 5, 7, 1000000000}));
    // A year before 1601 is refused just like year 0 or -5, and none of these calls changes the
    // value.
    EXPECT_EQ(E_INVALIDARG, value.FromTimestamp(GoTimestamp{1600, 3, 17, 9, 5, 7, 0}));
    EXPECT_EQ(kSample, value.GetValue());
    EXPECT_EQ(kSample, CGoDateTime(GoTimestamp{2014, 3, 17, 9, 5, 7, 250000000}).GetValue());
}

TEST(GoDateTime, FieldsAndRefusedValues)
{
    CGoDateTime value(2014, 3, 17, 9, 5, 7, 250, 123, 4);
    // 123 microseconds are 1230 units, and 4 units more make 1234.
    EXPECT_EQ(kSample + 1234, value.GetValue());
    EXPECT_EQ(123, value.GetMicrosecond());
    EXPECT_EQ(4, value.GetUnits());

    // Negative values and fields out of range leave the value as it was;
    // constructors leave 0.
    EXPECT_EQ(E_INVALIDARG, value.SetValue(-1));
    EXPECT_EQ(E_INVALIDARG, value.SetValue(std::numeric_limits<LONGLONG>::min()));
    const struct {
        int month, day, hour, millisecond, microsecond, units;
    } bad[] = {
        {13, 1, 0, 0, 0, 0},    {257, 1, 0, 0, 0, 0},  // would be month 1 in 16 bits
        {2, 30, 0, 0, 0, 0},    {3, 17, 24, 0, 0, 0}, {3, 17, 0, 1000, 0, 0},
        {3, 17, 0, 0, 1000, 0},  // would spill into the milliseconds
        {3, 17, 0, 0, -1, 0},   {3, 17, 0, 0, 0, 10}, {-1, 17, 0, 0, 0, 0},
    };
    for (const auto& b : bad) {
        EXPECT_EQ(E_INVALIDARG,
                  value.SetDateTime(2014, b.month, b.day, b.hour, 0, 0, b.millisecond, b.microsecond, b.units))
            << b.month << " " << b.day << " " << b.hour << " " << b.millisecond << " " << b.microsecond;
        EXPECT_TRUE(CGoDateTime(2014, b.month, b.day, b.hour, 0, 0, b.millisecond, b.microsecond, b.units).IsZero());
    }
    // 1600 is a valid calendar date but lies before the first moment the type can hold.
    EXPECT_EQ(E_INVALIDARG, value.SetDateTime(1600, 12, 31, 23, 59, 59));
    EXPECT_EQ(kSample + 1234, value.GetValue());
    EXPECT_TRUE(CGoDateTime(-5).IsZero());
    EXPECT_TRUE(CGoDateTime(Fields(2014, 2, 29)).IsZero());
    // Fields whose low eight bits alone would make a valid date.
    EXPECT_TRUE(CGoDateTime(Fields(2014, 257, 17)).IsZero());
    EXPECT_TRUE(CGoDateTime(Fields(2014, 3, 273)).IsZero());

    value.Clear();
    EXPECT_TRUE(value.IsZero());
}

TEST(GoDateTime, SpanTotalsRoundingTable)
{
    // Truncation goes toward 0, and rounding goes away from 0 on any remainder, for both signs. 90
    // minutes give 1 or 2 hours, and 25000 units (2.5 ms) give 2 or 3 ms. The smallest LONGLONG is
    // -922337203685.4775808 s.
    const struct {
        LONGLONG value;
        LONGLONG unit;
        LONGLONG truncated;
        LONGLONG roundedAway;
    } cases[] = {
        {90 * kMinute, kHour, 1, 2},
        {-90 * kMinute, kHour, -1, -2},
        {120 * kMinute, kHour, 2, 2},
        {-120 * kMinute, kHour, -2, -2},
        {1, kSecond, 0, 1},
        {-1, kSecond, 0, -1},
        {0, kSecond, 0, 0},
        {36 * kHour, CGoTimeSpan::kUnitsPerDay, 1, 2},
        {-15, CGoTimeSpan::kUnitsPerMicrosecond, -1, -2},
        {25000, CGoTimeSpan::kUnitsPerMillisecond, 2, 3},
        {std::numeric_limits<LONGLONG>::min(), kSecond, -922337203685, -922337203686},
    };
    for (const auto& c : cases) {
        const CGoTimeSpan span(c.value);
        auto total = [&](bool away) {
            switch (c.unit) {
            case CGoTimeSpan::kUnitsPerDay: return span.GetTotalDays(away);
            case CGoTimeSpan::kUnitsPerHour: return span.GetTotalHours(away);
            case CGoTimeSpan::kUnitsPerMinute: return span.GetTotalMinutes(away);
            case CGoTimeSpan::kUnitsPerSecond: return span.GetTotalSeconds(away);
            case CGoTimeSpan::kUnitsPerMillisecond: return span.GetTotalMilliseconds(away);
            default: return span.GetTotalMicroseconds(away);
            }
        };
        auto absolute = [&](bool away) {
            switch (c.unit) {
            case CGoTimeSpan::kUnitsPerDay: return span.GetAbsoluteTotalDays(away);
            case CGoTimeSpan::kUnitsPerHour: return span.GetAbsoluteTotalHours(away);
            case CGoTimeSpan::kUnitsPerMinute: return span.GetAbsoluteTotalMinutes(away);
            case CGoTimeSpan::kUnitsPerSecond: return span.GetAbsoluteTotalSeconds(away);
            case CGoTimeSpan::kUnitsPerMillisecond: return span.GetAbsoluteTotalMilliseconds(away);
            default: return span.GetAbsoluteTotalMicroseconds(away);
            }
        };
        EXPECT_EQ(c.truncated, total(false)) << c.value;
        EXPECT_EQ(c.roundedAway, total(true)) << c.value;
        // The absolute totals equal the magnitudes of the signed totals, even for the smallest
        // LONGLONG, whose own magnitude does not fit in a LONGLONG.
        EXPECT_EQ(c.truncated < 0 ? -c.truncated : c.truncated, absolute(false)) << c.value;
        EXPECT_EQ(c.roundedAway < 0 ? -c.roundedAway : c.roundedAway, absolute(true)) << c.value;
    }
}

TEST(GoDateTime, SpanPartsAndArithmetic)
{
    // 1 day 2:03:04.005006 and 7 units, both signs: the parts are those of the magnitude.
    for (LONGLONG sign : {1, -1}) {
        const CGoTimeSpan span(sign * 1, sign * 2, sign * 3, sign * 4, sign * 5, sign * 6, sign * 7);
        // The last three parts make 5*10000 + 6*10 + 7 = 50067 units.
        EXPECT_EQ(sign * (CGoTimeSpan::kUnitsPerDay + 2 * kHour + 3 * kMinute + 4 * kSecond + 50067), span.GetValue());
        EXPECT_EQ(2, span.GetHours());
        EXPECT_EQ(3, span.GetMinutes());
        EXPECT_EQ(4, span.GetSeconds());
        EXPECT_EQ(5, span.GetMilliseconds());
        EXPECT_EQ(6, span.GetMicroseconds());
        EXPECT_EQ(7, span.GetUnits());
    }
    EXPECT_EQ(30, CGoTimeSpan(-90 * kMinute).GetMinutes());

    CGoTimeSpan a(0, 1, 30, 0);
    const CGoTimeSpan b(0, 0, 45, 0);
    EXPECT_EQ(CGoTimeSpan(0, 2, 15, 0), a + b);
    EXPECT_EQ(CGoTimeSpan(0, 0, 45, 0), a - b);
    EXPECT_EQ(CGoTimeSpan(0, 0, -45, 0), b - a);
    a += b;
    EXPECT_EQ(135 * kMinute, a.GetValue());
    a -= b;
    a -= b;
    EXPECT_EQ(45 * kMinute, a.GetValue());
    EXPECT_TRUE(CGoTimeSpan(-1) < CGoTimeSpan(0));
    EXPECT_TRUE(CGoTimeSpan(5) >= CGoTimeSpan(5));
    EXPECT_TRUE(CGoTimeSpan().IsZero());

    CGoTimeSpan negative(-kHour);
    EXPECT_EQ(kHour, negative.Abs().GetValue());
    EXPECT_EQ(S_OK, negative.MakeAbsolute());
    EXPECT_EQ(kHour, negative.GetValue());
    CGoTimeSpan smallest(std::numeric_limits<LONGLONG>::min());
    // MakeAbsolute fails on the smallest value, whose magnitude does not fit, and Abs returns that
    // value unchanged.
    EXPECT_EQ(E_FAIL, smallest.MakeAbsolute());
    EXPECT_EQ(std::numeric_limits<LONGLONG>::min(), smallest.Abs().GetValue());
    EXPECT_EQ(8, smallest.GetUnits());  // ...808
}

TEST(GoDateTime, DateTimeAndSpan)
{
    const CGoDateTime start(kSample);
    const CGoDateTime later(2014, 3, 18, 10, 35, 7, 250);
    // 18 March 10:35:07.25 minus 17 March 9:05:07.25 is 1 day, 1 hour and 30 minutes.
    EXPECT_EQ(CGoTimeSpan(1, 1, 30, 0), later - start);
    EXPECT_EQ(CGoTimeSpan(-1, -1, -30, 0), start - later);
    EXPECT_TRUE(start < later);
    EXPECT_TRUE(later >= start);
    EXPECT_FALSE(start == later);

    CGoDateTime moved;
    ASSERT_EQ(S_OK, start.Add(CGoTimeSpan(1, 1, 30, 0), moved));
    EXPECT_EQ(later, moved);
    ASSERT_EQ(S_OK, moved.Subtract(CGoTimeSpan(1, 1, 30, 0)));
    EXPECT_EQ(start, moved);
    ASSERT_EQ(S_OK, moved.Add(CGoTimeSpan(-kSecond)));
    EXPECT_EQ(kSample - kSecond, moved.GetValue());

    // Results before 1601 or past 63 bits are refused and change nothing.
    CGoDateTime target(777);
    // Taking kSample + 1 away from kSample gives -1, one unit before 1601, so the result is
    // refused and target keeps 777.
    EXPECT_EQ(E_INVALIDARG, start.Subtract(CGoTimeSpan(kSample + 1), target));
    EXPECT_EQ(777, target.GetValue());
    EXPECT_EQ(E_INVALIDARG, target.Add(CGoTimeSpan(-778)));
    // 777 plus kMax would pass 63 bits, and subtracting the smallest LONGLONG would add 2^63, so
    // both are refused.
    EXPECT_EQ(E_INVALIDARG, target.Add(CGoTimeSpan(kMax)));
    EXPECT_EQ(E_INVALIDARG, target.Subtract(CGoTimeSpan(std::numeric_limits<LONGLONG>::min())));
    EXPECT_EQ(777, target.GetValue());
    EXPECT_EQ(S_OK, start.Subtract(CGoTimeSpan(kSample), target));
    EXPECT_TRUE(target.IsZero());
}

TEST(GoDateTime, LocalTimeUsesTheOffsetOfThatMoment)
{
    ScopedTimeZone zone(kCentralEurope);
    // The offset is that of the moment itself: one hour in January, two in July. At 01:00 UTC on
    // 30 March 2014 summer time begins, so local time jumps from 01:59:59 to 03:00.
    const struct {
        LONGLONG utc;
        LONGLONG local;
    } cases[] = {
        {ValueOf(2014, 1, 15, 12), ValueOf(2014, 1, 15, 13)},
        {ValueOf(2014, 7, 15, 12), ValueOf(2014, 7, 15, 14)},
        {ValueOf(2014, 3, 30, 0, 59, 59), ValueOf(2014, 3, 30, 1, 59, 59)},
        {ValueOf(2014, 3, 30, 1), ValueOf(2014, 3, 30, 3)},
        {ValueOf(1601, 1, 1, 12) + 5, ValueOf(1601, 1, 1, 13) + 5},
    };
    for (const auto& c : cases) {
        CGoDateTime value(c.utc);
        ASSERT_EQ(S_OK, value.ToLocal());
        EXPECT_EQ(c.local, value.GetValue()) << CGoDateTime(c.utc).Format();
        CGoDateTime back;
        ASSERT_EQ(S_OK, value.ToUtc(back));
        // ToUtc undoes ToLocal for every case, including the one just after the first moment of
        // 1601.
        EXPECT_EQ(c.utc, back.GetValue()) << CGoDateTime(c.utc).Format();
    }

    // OLE dates are local.
    DATE oleDate = 0.0;
    ASSERT_EQ(S_OK, CGoDateTime(ValueOf(2014, 7, 15, 12)).ToOleDateTime(oleDate));
    // 12:00 UTC in July becomes 14:00 in the OLE date, and the OLE constructor reads it back
    // without converting.
    EXPECT_EQ(ValueOf(2014, 7, 15, 14), CGoDateTime(oleDate).GetValue());

    // A local time before the first UTC moment has no UTC value.
    CGoDateTime early(ValueOf(1601, 1, 1));
    EXPECT_EQ(E_INVALIDARG, early.ToUtc());
    EXPECT_EQ(ValueOf(1601, 1, 1), early.GetValue());
}

TEST(GoDateTime, NowInUtcLocalAndAnotherZone)
{
    ScopedTimeZone zone("XYZ-5");  // five hours east of UTC, no daylight time
    CGoDateTime utc;
    CGoDateTime local;
    CGoDateTime zoned;
    TIME_ZONE_INFORMATION twoHoursEast;
    twoHoursEast.Bias = -120;
    // true reads the clock as UTC and false as local time, which is five hours ahead here.
    ASSERT_EQ(S_OK, utc.SetToNow(true));
    ASSERT_EQ(S_OK, local.SetToNow(false));
    ASSERT_EQ(S_OK, zoned.SetToNowInTimeZone(twoHoursEast));
    // The clock moves on between the readings, by far less than a minute.
    EXPECT_GE((local - utc).GetValue(), 5 * kHour);
    EXPECT_LT((local - utc).GetValue(), 5 * kHour + kMinute);
    EXPECT_GE((zoned - utc).GetValue(), 2 * kHour);
    EXPECT_LT((zoned - utc).GetValue(), 2 * kHour + kMinute);
    EXPECT_GT(utc.GetYear(), 2020);
}

// Bias is in minutes with UTC = local + Bias, DaylightBias -60 puts summer time one hour ahead,
// and wDay is the week of the month from 1 to 5, where 5 means the last.
TIME_ZONE_INFORMATION ZoneWithDaylight(LONG bias, WORD startMonth, WORD startWeek, WORD startHour, WORD endMonth,
                                       WORD endWeek, WORD endHour)
{
    TIME_ZONE_INFORMATION zone;
    zone.Bias = bias;
    zone.DaylightBias = -60;
    zone.DaylightDate.wMonth = startMonth;
    zone.DaylightDate.wDay = startWeek;
    zone.DaylightDate.wHour = startHour;
    zone.StandardDate.wMonth = endMonth;
    zone.StandardDate.wDay = endWeek;
    zone.StandardDate.wHour = endHour;
    return zone;  // transitions on Sundays
}

TEST(GoDateTime, ConvertToTimeZoneTable)
{
    // Central Europe: last Sunday of March 02:00 to last Sunday of October 03:00.
    const TIME_ZONE_INFORMATION europe = ZoneWithDaylight(-60, 3, 5, 2, 10, 5, 3);
    // Eastern Australia: first Sunday of October to first Sunday of April.
    const TIME_ZONE_INFORMATION australia = ZoneWithDaylight(-600, 10, 1, 2, 4, 1, 3);
    TIME_ZONE_INFORMATION fixed;
    fixed.Bias = 300;
    // In October summer time ends at 01:00 UTC: 00:59:59 UTC is still 02:59:59 summer time, and
    // 01:00 UTC is 02:00 standard time, so local 02:00 to 02:59:59 happens twice. Eastern
    // Australia's summer spans the new year: +11 hours in January, +10 in July. Bias 300 puts the
    // fixed zone five hours behind UTC.
    const struct {
        const TIME_ZONE_INFORMATION* zone;
        LONGLONG utc;
        LONGLONG local;
    } cases[] = {
        {&europe, ValueOf(2014, 1, 15, 12) + 1234567, ValueOf(2014, 1, 15, 13) + 1234567},
        {&europe, ValueOf(2014, 7, 15, 12), ValueOf(2014, 7, 15, 14)},
        {&europe, ValueOf(2014, 3, 30, 0, 59, 59), ValueOf(2014, 3, 30, 1, 59, 59)},
        {&europe, ValueOf(2014, 3, 30, 1), ValueOf(2014, 3, 30, 3)},
        {&europe, ValueOf(2014, 10, 26, 0, 59, 59), ValueOf(2014, 10, 26, 2, 59, 59)},
        {&europe, ValueOf(2014, 10, 26, 1), ValueOf(2014, 10, 26, 2)},
        {&australia, ValueOf(2014, 1, 15), ValueOf(2014, 1, 15, 11)},
        {&australia, ValueOf(2014, 7, 15), ValueOf(2014, 7, 15, 10)},
        {&fixed, ValueOf(2014, 7, 15, 12), ValueOf(2014, 7, 15, 7)},
    };
    for (const auto& c : cases) {
        CGoDateTime value(c.utc);
        ASSERT_EQ(S_OK, value.ConvertToTimeZone(*c.zone)) << CGoDateTime(c.utc).Format();
        EXPECT_EQ(c.local, value.GetValue()) << CGoDateTime(c.utc).Format();
    }

    // A rule out of range fails and leaves the value alone.
    TIME_ZONE_INFORMATION broken = europe;
    // Week 6 lies past 5, the highest week number.
    broken.DaylightDate.wDay = 6;
    CGoDateTime value(kSample);
    EXPECT_EQ(E_INVALIDARG, value.ConvertToTimeZone(broken));
    EXPECT_EQ(kSample, value.GetValue());
    EXPECT_EQ(E_INVALIDARG, value.SetToNowInTimeZone(broken));
    EXPECT_EQ(kSample, value.GetValue());
}

class DateTimeRegistryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Opened with KEY_ALL_ACCESS because the test both writes values under the key and reads
        // them back.
        ASSERT_TRUE(m_key.Create(HKEY_CURRENT_USER, L"Software\\Quillmere\\DateTimeTest", KEY_ALL_ACCESS));
    }

    void TearDown() override { m_key.Close(); }

    vmtest::TestRegistryFolder m_registry{"vmdatetime"};
    CGoRegKey m_key;
};

TEST_F(DateTimeRegistryTest, RoundTripAsText)
{
    ASSERT_EQ(S_OK, CGoDateTime(kSample + 1).SaveToRegistry(m_key, L"LastRun"));
    std::string stored;
    ASSERT_TRUE(m_key.QueryStringValue(L"LastRun", stored));
    // The registry holds the text form, with the single extra unit showing as the seventh fraction
    // digit.
    EXPECT_EQ("2014-3-17 9:5:7.2500001", stored);

    CGoDateTime loaded;
    ASSERT_EQ(S_OK, loaded.LoadFromRegistry(m_key, L"LastRun"));
    EXPECT_EQ(kSample + 1, loaded.GetValue());

    // A missing value gives the registry's error, a damaged one E_FAIL.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), loaded.LoadFromRegistry(m_key, L"Missing"));
    ASSERT_TRUE(m_key.SetStringValue(L"Damaged", "2014-3-17"));
    // "2014-3-17" lacks the time and fraction, so parsing fails and loaded keeps its earlier
    // value.
    EXPECT_EQ(E_FAIL, loaded.LoadFromRegistry(m_key, L"Damaged"));
    EXPECT_EQ(kSample + 1, loaded.GetValue());

    CGoRegKey closed;
    // A CGoRegKey that was never opened cannot be written; only failure is checked, not which
    // HRESULT comes back.
    EXPECT_TRUE(FAILED(loaded.SaveToRegistry(closed, L"LastRun")));
}

TEST(GoXmlDateTimeValues, RoundTrip)
{
    CGoXmlTag root("Root");
    ASSERT_TRUE(GoXmlWriteDateTime(&root, "Created", CGoDateTime(kSample)));
    ASSERT_TRUE(GoXmlWriteDateTime(&root, "Created", CGoDateTime(0)));
    ASSERT_NE(nullptr, root.FindChild("Created"));
    // The second write did not replace the first child's text: FindChild and the read below both
    // see kSample.
    EXPECT_STREQ("2014-3-17 9:5:7.2500000", root.FindChild("Created")->Text().c_str());

    CGoDateTime read(5);
    ASSERT_TRUE(GoXmlReadDateTime(&root, "created", &read));  // first of the name, any case
    EXPECT_EQ(kSample, read.GetValue());

    // No default: a missing or unreadable value leaves the date-time as it was.
    CGoDateTime untouched(5);
    EXPECT_FALSE(GoXmlReadDateTime(&root, "Missing", &untouched));
    root.AddChild("Broken")->Text().Assign("17.3.2014");
    // "17.3.2014" is not the text form that GoXmlWriteDateTime writes, so it cannot be read here.
    EXPECT_FALSE(GoXmlReadDateTime(&root, "Broken", &untouched));
    EXPECT_EQ(5, untouched.GetValue());

    // An empty name is the tag itself.
    CGoXmlTag value("Value");
    ASSERT_TRUE(GoXmlWriteDateTime(&value, "", CGoDateTime(kSample)));
    EXPECT_STREQ("2014-3-17 9:5:7.2500000", value.Text().c_str());
    // A null name, like the empty name on the write, reads the tag's own text.
    ASSERT_TRUE(GoXmlReadDateTime(&value, nullptr, &untouched));
    EXPECT_EQ(kSample, untouched.GetValue());
}

}  // namespace
