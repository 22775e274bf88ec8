/*
 * Converts between the PvDateTime record and OLE dates using std::chrono calendar arithmetic
 * counted from 30 December 1899, for the years 100 to 9999 only. Out-of-range or malformed input
 * gives 0.0 one way and an all-zero record the other, so callers test for those values instead of
 * an error code. The month-length helper uses the Gregorian leap rule.
 */
#include "ZiVir/rtl/time/GoOleDate.h"

#include "ZiVir/rtl/time/GoTime.h"

#include <chrono>
#include <cmath>

namespace {

using std::chrono::sys_days;

// 30 December 1899, day 0 of OLE dates.
constexpr sys_days kOleEpoch{std::chrono::year{1899} / 12 / 30};
constexpr int kFirstYear = 100;
constexpr int kLastYear = 9999;

}  // namespace

double DateTimeToOleDate(const PvDateTime& value)
{
    const std::chrono::year_month_day date{std::chrono::year{value.year}, std::chrono::month{value.month},
                                           std::chrono::day{value.day}};
    // date.ok() refuses days the month does not have, such as 30 February, before any arithmetic
    // is done.
    if (value.year < kFirstYear || value.year > kLastYear || !date.ok() || value.hour > 23 || value.minute > 59 ||
        value.second > 59) {
        return 0.0;
    }
    const auto days = static_cast<double>((sys_days{date} - kOleEpoch).count());
    const double fraction = static_cast<double>(value.hour * 3600 + value.minute * 60 + value.second) /
                            static_cast<double>(kGoSecondsPerDay);
    // 31 December 1899 12:00 is day 1 plus 0.5, giving 1.5; below zero the fraction is subtracted
    // instead, so it pushes the value further from zero.
    return days >= 0 ? days + fraction : days - fraction;
}

PvDateTime& OleDateToDateTime(PvDateTime& out, const double& date)
{
    out = PvDateTime{};
    // Day -657434 is 1 January 100; its times run towards -657435.
    constexpr double kBeforeFirst = -657435.0;
    constexpr double kEnd = 2958466.0;  // 1 January 10000
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    if (!(date > kBeforeFirst && date < kEnd)) return out;

    const double whole = std::trunc(date);
    auto days = static_cast<std::int64_t>(whole);
    // Truncating toward zero and taking the absolute fraction reads the time forward on both sides
    // of day 0: -1.25 gives day -1 and 21600 seconds, 06:00.
    std::int64_t seconds = std::llround(std::fabs(date - whole) * static_cast<double>(kGoSecondsPerDay));
    // Rounding can reach a full day; the carry moves to the next calendar day at 00:00:00, so
    // -1.9999999 becomes 30 December 1899, midnight.
    if (seconds >= kGoSecondsPerDay) {
        seconds -= kGoSecondsPerDay;
        ++days;
    }
    const std::chrono::year_month_day ymd{kOleEpoch + std::chrono::days{days}};
    // A carry from the last moments of 9999 would land in the year 10000, which is refused.
    if (static_cast<int>(ymd.year()) > kLastYear) return out;

    out.year = static_cast<WORD>(static_cast<int>(ymd.year()));
    out.month = static_cast<WORD>(static_cast<unsigned>(ymd.month()));
    out.day = static_cast<WORD>(static_cast<unsigned>(ymd.day()));
    out.hour = static_cast<WORD>(seconds / 3600);
    out.minute = static_cast<WORD>(seconds / 60 % 60);
    out.second = static_cast<WORD>(seconds % 60);
    return out;
}

int GetDaysInMonth(int year, int month)
{
    static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    // Gregorian rule: 2000 is a leap year, 1900 is not.
    const bool leap = year % 400 == 0 || (year % 4 == 0 && year % 100 != 0);
    return month == 2 && leap ? 29 : kDays[month - 1];
}
