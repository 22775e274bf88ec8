/*
 * Converts calendar dates to and from a single day number and builds all of CGoDate on that
 * conversion. DayNumberOf checks and encodes a year, month and day, and SplitDayNumber decodes.
 * Each accessor splits the stored m_dayNumber again instead of keeping fields, and each change
 * writes a new number, 0 when the result is no valid date. Week numbering combines WeekStartOf and
 * KeyDayOfWeekStarting with the locale's first day and key day. Format and Parse hand the picture
 * to GoWalkPicture and GoParsePicture, which call back once per field.
 */
#include "ZiVir/rtl/time/GoDate.h"

#include "ZiVir/rtl/text/GoNumberText.h"
#include "ZiVir/rtl/time/GoLocaleData.h"
#include "ZiVir/rtl/time/GoPicture.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace {

constexpr LONG kDaysPerMonth[13] = {0, 31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
// SplitDayNumber adds the Gregorian correction only above this number, so every day number up to
// it decodes by the Julian rule.
constexpr long long kLastJulianDay = 2299160;  // 4 October 1582

long long DaysInMonthOf(long long year, long long month)
{
    // Guards the table index; the 0 also makes the day test in DayNumberOf fail for any month
    // outside 1..12.
    if (month < 1 || month > 12) return 0;
    if (month == 2 && CGoDate::IsLeapYear(static_cast<LONG>(year))) return 29;
    return kDaysPerMonth[month];
}

// The day number of a date, or 0 for a date that does not exist or whose
// day number does not fit in 32 bits. Wide arithmetic, so no year overflows.
LONG DayNumberOf(long long year, long long month, long long day)
{
    // The year bound is tested before DaysInMonthOf runs, so its cast of the year to LONG only
    // sees years that fit.
    if (year < 1 || year > std::numeric_limits<LONG>::max() || month < 1 || month > 12 || day < 1 ||
        day > DaysInMonthOf(year, month)) {
        return 0;
    }
    const bool julian = year < 1582 || (year == 1582 && (month < 10 || (month == 10 && day < 15)));
    long long y = year;
    long long m = month;
    // January and February count as months 13 and 14 of the year before, which puts any leap day
    // at the end of the counted year.
    if (m < 3) {
        y -= 1;
        m += 12;
    }
    long long b = 0;
    if (!julian) {
        const long long a = y / 100;
        b = 2 - a + a / 4;
    }
    // Traced for 1 January 2000: y = 1999, m = 13, a = 19, b = -13, and 428 + 1 + 730134 + 1720995
    // - 13 = 2451545.
    const long long number = (m + 1) * 306001 / 10000 + day + (y * 1461) / 4 + 1720995 + b;
    // A result too large for LONG gives 0, the same value as a date that does not exist.
    return number > std::numeric_limits<LONG>::max() ? 0 : static_cast<LONG>(number);
}

struct Ymd {
    long long year;
    long long month;
    long long day;
};

// Inverse of DayNumberOf. For 2451545: t = 15, a = 2451558, c = 6715, e = 429, f = 14, which gives
// day 1, month 1 and year 2000.
Ymd SplitDayNumber(long long a)
{
    if (a > kLastJulianDay) {
        const long long t = (4 * a - 7468865) / 146097;
        a = a + 1 + t - t / 4;
    }
    const long long c = (40 * a + 56076) / 14610;
    const long long e = a - (1461 * c) / 4 + 1524;
    const long long f = (e * 10000) / 306001;
    Ymd date{};
    date.day = e - (f * 306001) / 10000;
    date.month = f > 13 ? f - 13 : f - 1;
    date.year = c - 4716 + (date.month < 3 ? 1 : 0);
    return date;
}

// 0 = Monday .. 6 = Sunday, also for day numbers below 0.
int WeekdayOf(long long dayNumber) { return static_cast<int>((dayNumber % 7 + 7) % 7); }

// Days from the first day of the week to the day.
int OffsetInWeek(int day, int firstDay) { return day >= firstDay ? day - firstDay : 7 - firstDay + day; }

int FirstDayOfWeek() { return GoGetLocaleData().firstDayOfWeek; }

// -1, the default, and any other value outside 0..6 take the locale's key day.
int KeyDayOrDefault(int keyDay) { return keyDay >= 0 && keyDay <= 6 ? keyDay : GoGetLocaleData().keyDayOfWeek; }

// Steps back to the locale's first day of the week. With Monday (0) as first day, 2451545 is a
// Saturday (2451545 % 7 = 5) and its week starts at 2451540.
long long WeekStartOf(long long dayNumber) { return dayNumber - OffsetInWeek(WeekdayOf(dayNumber), FirstDayOfWeek()); }

long long KeyDayOfWeekStarting(long long first, int keyDay) { return first + OffsetInWeek(keyDay, FirstDayOfWeek()); }

long long YearOf(long long dayNumber) { return SplitDayNumber(dayNumber).year; }

// Formatting letters are case-sensitive: 'D' and 'Y' print as literals, though Parse takes them as
// fields through DateFieldOf. 'g' is a field that prints nothing.
bool IsDateFieldLetter(char c) { return c == 'd' || c == 'M' || c == 'm' || c == 'y' || c == 'g'; }

char DateFieldOf(char c)
{
    switch (c) {
    case 'D':
    case 'd': return 'd';
    case 'M':
    case 'm': return 'm';
    case 'Y':
    case 'y': return 'y';
    default: return 0;
    }
}

// Returns "" for an index outside the table, so a month out of range never reads past the names.
const char* NameAt(const std::string* names, size_t count, long long index)
{
    return index >= 0 && static_cast<size_t>(index) < count ? names[index].c_str() : "";
}

}  // namespace

bool CGoDate::SetDate(LONG year, LONG month, LONG day)
{
    m_dayNumber = DayNumberOf(year, month, day);
    return m_dayNumber != 0;
}

// Takes any value unchecked, 0 and negative numbers too, and always reports success.
bool CGoDate::SetDayNumber(LONG dayNumber)
{
    m_dayNumber = dayNumber;
    return true;
}

bool CGoDate::SetToToday()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    // Local time, so the date follows the process's time zone, not UTC.
    localtime_r(&now, &local);
    return SetDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void CGoDate::GetYearMonthDay(LONG* year, LONG* month, LONG* day) const
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    if (year) *year = static_cast<LONG>(date.year);
    if (month) *month = static_cast<LONG>(date.month);
    if (day) *day = static_cast<LONG>(date.day);
}

LONG CGoDate::GetYear() const { return static_cast<LONG>(SplitDayNumber(m_dayNumber).year); }
LONG CGoDate::GetMonth() const { return static_cast<LONG>(SplitDayNumber(m_dayNumber).month); }
LONG CGoDate::GetDay() const { return static_cast<LONG>(SplitDayNumber(m_dayNumber).day); }

LONG CGoDate::GetPackedDate() const
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    // 1 January 2000 packs to 2000 x 65536 + 1 x 256 + 1 = 131072257.
    return static_cast<LONG>(date.year * 65536 + date.month * 256 + date.day);
}

bool CGoDate::SetYear(LONG year)
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    // Only 29 February can be missing in another year; it becomes 28 February.
    const long long day = date.month == 2 && date.day == 29 && !IsLeapYear(year) ? 28 : date.day;
    m_dayNumber = DayNumberOf(year, date.month, day);
    return m_dayNumber != 0;
}

bool CGoDate::SetMonth(LONG month)
{
    if (month < 1) return false;
    const Ymd date = SplitDayNumber(m_dayNumber);
    // Month 14 of 2014 gives year 2015 and month 2. Month 12 gives remainder 0, so the month
    // becomes 12 and the year returns to 2014.
    long long year = date.year + month / 12;
    long long newMonth = month % 12;
    if (newMonth == 0) {
        newMonth = 12;
        year -= 1;
    }
    // The day is cut to the new month's length: 31 January with SetMonth(2) in 2014 gives 28
    // February.
    m_dayNumber = DayNumberOf(year, newMonth, std::min(date.day, DaysInMonthOf(year, newMonth)));
    return m_dayNumber != 0;
}

void CGoDate::SetDay(LONG day)
{
    if (day < 1 || day > DaysInMonth()) return;
    const Ymd date = SplitDayNumber(m_dayNumber);
    m_dayNumber = DayNumberOf(date.year, date.month, day);
}

bool CGoDate::AddYears(LONG years)
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    // The sum is wide, and the leap test casts only a year that fits in LONG; DayNumberOf then
    // rejects the others.
    const long long year = date.year + years;
    const long long day = date.month == 2 && date.day == 29 &&
                                  (year > std::numeric_limits<LONG>::max() || !IsLeapYear(static_cast<LONG>(year)))
                              ? 28
                              : date.day;
    m_dayNumber = DayNumberOf(year, date.month, day);
    return m_dayNumber != 0;
}

bool CGoDate::AddMonths(LONG months)
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    // Counts months from year 0: November 2014 plus 3 is 24182, so month 2 of 2015. Plus 1 is
    // 24180, remainder 0, so month 12 of 2014.
    const long long total = date.month + 12 * date.year + months;
    long long month = total % 12;
    long long year = total / 12;
    if (month == 0) {
        month = 12;
        year -= 1;
    }
    m_dayNumber = DayNumberOf(year, month, std::min(date.day, DaysInMonthOf(year, month)));
    return m_dayNumber != 0;
}

bool CGoDate::IsLeapYear(LONG year) { return year % 400 == 0 || (year % 4 == 0 && year % 100 != 0); }

LONG CGoDate::DaysInYear(LONG year) { return IsLeapYear(year) ? 366 : 365; }

LONG CGoDate::DaysInMonth() const
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    return static_cast<LONG>(DaysInMonthOf(date.year, date.month));
}

LONG CGoDate::DayOfYear() const
{
    const Ymd date = SplitDayNumber(m_dayNumber);
    const long long k = IsLeapYear(static_cast<LONG>(date.year)) ? 1 : 2;
    // 1 March of a leap year: 825 / 9 = 91, plus 1, minus 1 x 1, minus 30, is day 61. In other
    // years k = 2 gives 60.
    return static_cast<LONG>((date.month * 275) / 9 + date.day - k * ((date.month + 9) / 12) - 30);
}

LONG CGoDate::DayOfWeek() const { return WeekdayOf(m_dayNumber); }

const char* CGoDate::GetDayName() const { return GoGetLocaleData().dayNames[static_cast<size_t>(DayOfWeek())].c_str(); }

const char* CGoDate::GetDayAbbreviation() const
{
    return GoGetLocaleData().dayAbbreviations[static_cast<size_t>(DayOfWeek())].c_str();
}

const char* CGoDate::GetMonthName() const
{
    const auto& names = GoGetLocaleData().monthNames;
    return NameAt(names.data(), names.size(), SplitDayNumber(m_dayNumber).month - 1);
}

const char* CGoDate::GetMonthAbbreviation() const
{
    const auto& names = GoGetLocaleData().monthAbbreviations;
    return NameAt(names.data(), names.size(), SplitDayNumber(m_dayNumber).month - 1);
}

const char* CGoDate::Format(CGoString& text, const char* picture) const
{
    // Returns before text.clear(), so text keeps its old content on this path.
    if (!picture || !*picture) return nullptr;
    const Ymd date = SplitDayNumber(m_dayNumber);
    text.clear();
    GoWalkPicture(
        picture, IsDateFieldLetter,
        [&](char letter, size_t count) {
            switch (letter) {
            case 'd':
                // Two letters or fewer print the number, three the abbreviation, four or more the
                // full name; the month case follows the same rule.
                if (count <= 2) GoAppendPictureNumber(text, date.day, GoPictureNumberWidth(count));
                else text += count == 3 ? GetDayAbbreviation() : GetDayName();
                break;
            case 'M':
            case 'm':
                if (count <= 2) GoAppendPictureNumber(text, date.month, GoPictureNumberWidth(count));
                else text += count == 3 ? GetMonthAbbreviation() : GetMonthName();
                break;
            case 'y':
                // One letter prints year % 10, two print year % 100 at width 2, more print the
                // whole year at width 4.
                if (count == 1) GoAppendPictureNumber(text, date.year % 10, 0);
                else if (count == 2) GoAppendPictureNumber(text, date.year % 100, 2);
                else GoAppendPictureNumber(text, date.year, 4);
                break;
            default: break;  // era: nothing
            }
        },
        [&](char literal) { text += literal; });
    return text.c_str();
}

const char* CGoDate::Format(CGoString& text) const { return Format(text, GoGetLocaleData().shortDatePicture.c_str()); }

bool CGoDate::Parse(const char* text, const char* picture)
{
    // Cleared first, so every failing path, early returns included, leaves the date invalid.
    m_dayNumber = 0;
    if (!text || !picture || !*picture) return false;
    const GoLocaleData& locale = GoGetLocaleData();
    // A field the picture lacks stays below 1, which no date has.
    long long year = 0;
    long long month = 0;
    long long day = 0;
    GoParsePicture(text, picture, DateFieldOf, [&](char field, const std::string& value) {
        switch (field) {
        case 'd': day = GoStrToLong(value.c_str()); break;
        case 'm': {
            const size_t first = value.find_first_not_of(" \t");
            // A value whose first non-blank character is not a digit or a sign counts as a name.
            const bool isName = first != std::string::npos && !(value[first] >= '0' && value[first] <= '9') &&
                                value[first] != '+' && value[first] != '-';
            if (!isName) {
                month = GoStrToLong(value.c_str());
                break;
            }
            const auto& names = locale.monthAbbreviations;
            // Only abbreviations match, and only the whole value exactly; no match gives month 0,
            // which fails below.
            const auto found = std::find(names.begin(), names.end(), value);
            month = found == names.end() ? 0 : (found - names.begin()) + 1;
            break;
        }
        default:
            year = GoStrToLong(value.c_str());
            // Short years are widened: "5" becomes 1995 and "14" becomes 1914.
            if (year >= 0 && year < 10) year += 1990;
            else if (year >= 10 && year < 100) year += 1900;
            break;
        }
    });
    // Missing fields are still 0 here, so DayNumberOf rejects them with every other invalid value.
    m_dayNumber = DayNumberOf(year, month, day);
    return m_dayNumber != 0;
}

bool CGoDate::Parse(const char* text) { return Parse(text, GoGetLocaleData().shortDatePicture.c_str()); }

void CGoDate::GetWeekBounds(CGoDate* first, CGoDate* last) const
{
    const long long start = WeekStartOf(m_dayNumber);
    if (first) first->m_dayNumber = static_cast<LONG>(start);
    if (last) last->m_dayNumber = static_cast<LONG>(start + 6);
}

LONG CGoDate::GetFirstDayOfWeekOne(int keyDay) const
{
    const int key = KeyDayOrDefault(keyDay);
    // The week's year is the year of its key day. For 1 January 2000 with Thursday as key day, the
    // week starts Monday 27 December 1999, so the week year is 1999.
    const long long weekYear = YearOf(KeyDayOfWeekStarting(WeekStartOf(m_dayNumber), key));
    const long long start = WeekStartOf(DayNumberOf(weekYear, 1, 1));
    // Week one is the week holding 1 January when that week's key day lies in the week year;
    // otherwise it is the next week.
    return static_cast<LONG>(YearOf(KeyDayOfWeekStarting(start, key)) == weekYear ? start : start + 7);
}

LONG CGoDate::GetWeekOfYear(LONG* weekYear, LONG* week, int keyDay) const
{
    const int key = KeyDayOrDefault(keyDay);
    const LONG year = static_cast<LONG>(YearOf(KeyDayOfWeekStarting(WeekStartOf(m_dayNumber), key)));
    if (weekYear) *weekYear = year;
    // Whole weeks from the first day of week one: 1 January 2000 gives week 52 of 1999.
    if (week) *week = (m_dayNumber - GetFirstDayOfWeekOne(key)) / 7 + 1;
    return year;
}

LONG CGoDate::GetWeekCode(int keyDay) const
{
    LONG week = 0;
    const LONG year = GetWeekOfYear(nullptr, &week, keyDay);
    // 1 January 2000 gives 1999 x 100 + 52 = 199952.
    return year * 100 + week;
}

void CGoDate::GetWeekBoundsOf(LONG year, LONG week, CGoDate* first, CGoDate* last, int keyDay)
{
    const int key = KeyDayOrDefault(keyDay);
    long long start = WeekStartOf(DayNumberOf(year, 1, 1));
    if (YearOf(KeyDayOfWeekStarting(start, key)) < year) start += 7;
    // The week number is not checked against the year's week count.
    start += 7LL * (week - 1);
    if (first) first->m_dayNumber = static_cast<LONG>(start);
    if (last) last->m_dayNumber = static_cast<LONG>(start + 6);
}

LONG CGoDate::GetWeeksInYear(LONG year, int keyDay)
{
    const CGoDate lastDay(year, 12, 31);
    LONG weekYear = 0;
    LONG week = 0;
    lastDay.GetWeekOfYear(&weekYear, &week, keyDay);
    // When 31 December already falls in the next year's week one, as in 2014, the week seven days
    // earlier gives the year's last week, here 52.
    if (weekYear == year + 1) CGoDate(lastDay.m_dayNumber - 7).GetWeekOfYear(nullptr, &week, keyDay);
    return week;
}

LONG CGoDate::GetWeeksOfMonth(LONG year, LONG month, std::vector<LONG>& weekCodes, int keyDay)
{
    weekCodes.clear();
    const LONG firstOfMonth = DayNumberOf(year, month, 1);
    if (firstOfMonth == 0) return 0;
    const long long lastOfMonth = firstOfMonth + DaysInMonthOf(year, month) - 1;
    // Each week overlapping the month is coded by its last day; any day of a week gives the same
    // code, so one day per week is enough.
    for (long long start = WeekStartOf(firstOfMonth); start <= lastOfMonth; start += 7) {
        weekCodes.push_back(CGoDate(static_cast<LONG>(start + 6)).GetWeekCode(keyDay));
    }
    return static_cast<LONG>(weekCodes.size());
}

std::ostream& operator<<(std::ostream& os, const CGoDate& date)
{
    LONG year = 0;
    LONG month = 0;
    LONG day = 0;
    date.GetYearMonthDay(&year, &month, &day);
    return os << day << '-' << month << '-' << year;
}
