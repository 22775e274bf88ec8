/*
 * Implements Win32 time conversions on one signed 64-bit count of 100-nanosecond units since
 * 1601-01-01 UTC. Each public function turns its input into that count (SignedValueOf for
 * FILETIME, ValueOfFields for SYSTEMTIME), works on it, and writes back through Store. Store sets
 * ERROR_INVALID_PARAMETER and returns FALSE whenever a step produced no value. Local time comes
 * from the C library's zone (localtime_r, mktime), while an explicit TIME_ZONE_INFORMATION is
 * evaluated by ToZone from its biases and yearly transition rules.
 */
#include "platform/WinTime.h"

#include "platform/WinError.h"

#include <chrono>
#include <cstdint>
#include <ctime>
#include <limits>
#include <optional>

namespace {

using std::chrono::sys_days;

// One unit is 100 ns, so a millisecond is 10,000 units and a day 864,000,000,000.
constexpr std::int64_t kUnitsPerMillisecond = 10'000;
constexpr std::int64_t kUnitsPerSecond = 10'000'000;
constexpr std::int64_t kUnitsPerMinute = 60 * kUnitsPerSecond;
constexpr std::int64_t kUnitsPerDay = 86'400 * kUnitsPerSecond;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kUnixEpochSeconds = 11'644'473'600;
// The calendar day of value 0; day counts in both directions of the conversion are measured from
// it.
constexpr sys_days kFileTimeEpoch{std::chrono::year{1601} / 1 / 1};

BOOL FailInvalidParameter() { return vmplat::FailWith(ERROR_INVALID_PARAMETER); }

std::uint64_t ValueOf(const FILETIME& time)
{
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME FileTimeOf(std::int64_t value)
{
    const auto bits = static_cast<std::uint64_t>(value);
    return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

// A FILETIME as a non-negative signed value; nothing from 2^63 up.
std::optional<std::int64_t> SignedValueOf(const FILETIME* time)
{
    if (time == nullptr) return std::nullopt;
    const std::uint64_t value = ValueOf(*time);
    // A value from 2^63 up would turn negative as int64_t, so it is refused here; this is how
    // FileTimeToSystemTime rejects the top half of the FILETIME range.
    if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(value);
}

bool FieldsValid(const SYSTEMTIME& time)
{
    // Month and day are checked before they reach the calendar types, which
    // keep only their low eight bits.
    if (time.wYear < 1601 || time.wMonth < 1 || time.wMonth > 12 || time.wDay < 1 || time.wDay > 31 ||
        time.wHour > 23 || time.wMinute > 59 || time.wSecond > 59 || time.wMilliseconds > 999) {
        return false;
    }
    const std::chrono::year_month_day date{std::chrono::year{time.wYear}, std::chrono::month{time.wMonth},
                                           std::chrono::day{time.wDay}};
    // ok() catches days past the month's end that the range check lets through, such as 2023-02-29
    // or April 31.
    return date.ok();
}

// The value of valid fields, or nothing when it would not fit in 63 bits.
std::optional<std::int64_t> ValueOfFields(const SYSTEMTIME& time)
{
    if (!FieldsValid(time)) return std::nullopt;
    const std::chrono::year_month_day date{std::chrono::year{time.wYear}, std::chrono::month{time.wMonth},
                                           std::chrono::day{time.wDay}};
    // For 1970-01-01 this is 134,774 days; multiplied by kUnitsPerDay that gives
    // 116,444,736,000,000,000, which equals kUnixEpochSeconds times kUnitsPerSecond.
    const std::int64_t days = (sys_days{date} - kFileTimeEpoch).count();
    const std::int64_t timeOfDay =
        (static_cast<std::int64_t>(time.wHour) * 3600 + time.wMinute * 60 + time.wSecond) * kUnitsPerSecond +
        static_cast<std::int64_t>(time.wMilliseconds) * kUnitsPerMillisecond;
    std::int64_t value = 0;
    // wYear can reach 65535, about 23.3 million days or 2.0e19 units, past the int64_t maximum of
    // 9.2e18; years past roughly 30800 therefore overflow and are refused.
    if (__builtin_mul_overflow(days, kUnitsPerDay, &value) || __builtin_add_overflow(value, timeOfDay, &value)) {
        return std::nullopt;
    }
    return value;
}

SYSTEMTIME FieldsOfValue(std::int64_t value)
{
    // The value is never negative, so truncating division and remainder act as floor. For example,
    // 864,000,010,000 gives day 1 and rest 10,000, which is 1601-01-02 00:00:00.001.
    const std::int64_t days = value / kUnitsPerDay;
    const std::int64_t rest = value % kUnitsPerDay;
    const sys_days day = kFileTimeEpoch + std::chrono::days{days};
    const std::chrono::year_month_day date{day};
    const std::int64_t seconds = rest / kUnitsPerSecond;

    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    time.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    time.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    // c_encoding counts 0 for Sunday through 6 for Saturday, the numbering wDayOfWeek uses.
    time.wDayOfWeek = static_cast<WORD>(std::chrono::weekday{day}.c_encoding());
    time.wHour = static_cast<WORD>(seconds / 3600);
    time.wMinute = static_cast<WORD>(seconds / 60 % 60);
    time.wSecond = static_cast<WORD>(seconds % 60);
    time.wMilliseconds = static_cast<WORD>(rest % kUnitsPerSecond / kUnitsPerMillisecond);
    return time;
}

// value + delta when the sum stays a valid (non-negative) value.
std::optional<std::int64_t> Shift(std::int64_t value, std::int64_t delta)
{
    std::int64_t result = 0;
    // Negative results are refused, so no shift yields a moment before 1601.
    if (__builtin_add_overflow(value, delta, &result) || result < 0) return std::nullopt;
    return result;
}

// Offset of the environment's local time from UTC at that UTC moment, in units.
std::optional<std::int64_t> LocalOffsetAt(std::int64_t utcValue)
{
    // Sub-second units are dropped in the move to Unix seconds. tm_gmtoff is seconds east of UTC,
    // so a zone at UTC+2 gives an offset of 72,000,000,000 units.
    const std::time_t seconds = static_cast<std::time_t>(utcValue / kUnitsPerSecond - kUnixEpochSeconds);
    std::tm local{};
    if (localtime_r(&seconds, &local) == nullptr) return std::nullopt;
    return static_cast<std::int64_t>(local.tm_gmtoff) * kUnitsPerSecond;
}

// The output is written only when a value exists; otherwise it is left untouched.
BOOL Store(std::optional<std::int64_t> value, FILETIME* out)
{
    if (!value) return FailInvalidParameter();
    *out = FileTimeOf(*value);
    return TRUE;
}

BOOL Store(std::optional<std::int64_t> value, SYSTEMTIME* out)
{
    if (!value) return FailInvalidParameter();
    *out = FieldsOfValue(*value);
    return TRUE;
}

// The moment a zone's transition rule names in the given year, as a value in
// the clock the rule is written in; nothing for a rule out of range.
std::optional<std::int64_t> TransitionIn(int year, const SYSTEMTIME& rule)
{
    using namespace std::chrono;
    if (rule.wMonth < 1 || rule.wMonth > 12 || rule.wHour > 23 || rule.wMinute > 59 || rule.wSecond > 59 ||
        rule.wMilliseconds > 999) {
        return std::nullopt;
    }
    const month ruleMonth{rule.wMonth};
    unsigned dayOfMonth = rule.wDay;
    if (rule.wYear == 0) {
        // wYear 0 marks a recurring rule: wDay is the occurrence within the month (1 to 5, where 5
        // means the last) and wDayOfWeek is the weekday.
        if (rule.wDayOfWeek > 6 || rule.wDay < 1 || rule.wDay > 5) return std::nullopt;
        const sys_days first{std::chrono::year{year} / ruleMonth / 1};
        const year_month_day_last monthEnd{std::chrono::year{year} / ruleMonth / last};
        const unsigned lastDay = static_cast<unsigned>(monthEnd.day());
        const unsigned firstWeekday = weekday{first}.c_encoding();
        // For the second Sunday of March 2024, March 1 is a Friday (5), so (0+7-5)%7 is 2 and the
        // day is 1+2+7, March 10. The loop pulls a fifth occurrence back into the month: for the
        // fifth Sunday of April 2024 the formula gives 35, and the loop turns it into 28.
        dayOfMonth = 1 + (rule.wDayOfWeek + 7 - firstWeekday) % 7 + (rule.wDay - 1u) * 7;
        while (dayOfMonth > lastDay) dayOfMonth -= 7;
    }
    SYSTEMTIME moment = rule;
    moment.wYear = static_cast<WORD>(year);
    moment.wDay = static_cast<WORD>(dayOfMonth);
    // With wYear set, the rule's own day is used in the given year, and ValueOfFields refuses an
    // impossible date such as February 30.
    return ValueOfFields(moment);
}

std::optional<std::int64_t> ToZone(const TIME_ZONE_INFORMATION& zone, std::int64_t utc)
{
    // local = utc - (Bias + StandardBias) minutes; for Bias -60 and StandardBias 0, standard time
    // is UTC plus one hour.
    const std::int64_t standardBias = (static_cast<std::int64_t>(zone.Bias) + zone.StandardBias) * kUnitsPerMinute;
    const std::int64_t daylightBias = (static_cast<std::int64_t>(zone.Bias) + zone.DaylightBias) * kUnitsPerMinute;
    const std::optional<std::int64_t> standard = Shift(utc, -standardBias);
    if (!standard) return std::nullopt;
    // A zero month in either rule means the zone keeps no daylight time.
    if (zone.StandardDate.wMonth == 0 || zone.DaylightDate.wMonth == 0) return standard;

    // Transitions are computed for the year of the standard-time moment, so that they are compared
    // in the same clock.
    const int year = FieldsOfValue(*standard).wYear;
    const std::optional<std::int64_t> start = TransitionIn(year, zone.DaylightDate);
    const std::optional<std::int64_t> endInDaylight = TransitionIn(year, zone.StandardDate);
    if (!start || !endInDaylight) return std::nullopt;
    // The end is written in daylight time; compare everything in standard time.
    const std::int64_t daylightShift =
        (static_cast<std::int64_t>(zone.DaylightBias) - zone.StandardBias) * kUnitsPerMinute;
    // With DaylightBias -60 and StandardBias 0, an end written as 03:00 daylight time becomes
    // 02:00 standard time.
    std::int64_t end = 0;
    if (__builtin_add_overflow(*endInDaylight, daylightShift, &end)) return std::nullopt;
    // When start is not before end, the daylight period wraps over the year's end (for example,
    // October to April), so daylight holds at or after start, or before end.
    const bool daylight =
        *start < end ? (*standard >= *start && *standard < end) : (*standard >= *start || *standard < end);
    return daylight ? Shift(utc, -daylightBias) : standard;
}

}  // namespace

BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime)
{
    // ValueOfFields validates the fields; the wDayOfWeek given on input is ignored.
    if (systemTime == nullptr || fileTime == nullptr) return FailInvalidParameter();
    return Store(ValueOfFields(*systemTime), fileTime);
}

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime)
{
    // A null input FILETIME is refused inside SignedValueOf.
    if (systemTime == nullptr) return FailInvalidParameter();
    return Store(SignedValueOf(fileTime), systemTime);
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local)
{
    const std::optional<std::int64_t> value = SignedValueOf(utc);
    if (!value || local == nullptr) return FailInvalidParameter();
    const std::optional<std::int64_t> offset = LocalOffsetAt(*value);
    // The offset is taken at the UTC moment itself, so the daylight state at that instant applies.
    return Store(offset ? Shift(*value, *offset) : std::nullopt, local);
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc)
{
    const std::optional<std::int64_t> value = SignedValueOf(local);
    if (!value || utc == nullptr) return FailInvalidParameter();
    // mktime with tm_isdst -1 lets the C library decide whether daylight time applies to these
    // local fields; milliseconds are left out here and restored below.
    const SYSTEMTIME fields = FieldsOfValue(*value);
    std::tm moment{};
    moment.tm_year = fields.wYear - 1900;
    moment.tm_mon = fields.wMonth - 1;
    moment.tm_mday = fields.wDay;
    moment.tm_hour = fields.wHour;
    moment.tm_min = fields.wMinute;
    moment.tm_sec = fields.wSecond;
    moment.tm_isdst = -1;
    moment.tm_wday = -1;  // mktime sets it on success; -1 is also a valid time
    const std::time_t seconds = std::mktime(&moment);
    if (moment.tm_wday < 0) return FailInvalidParameter();
    std::int64_t result = 0;
    // A local time before 1970 gives negative seconds, and adding kUnixEpochSeconds brings the
    // result back to a count from 1601.
    if (__builtin_add_overflow(static_cast<std::int64_t>(seconds), kUnixEpochSeconds, &result) ||
        __builtin_mul_overflow(result, kUnitsPerSecond, &result)) {
        return FailInvalidParameter();
    }
    // mktime works in whole seconds, so the local value's sub-second units (value %
    // kUnitsPerSecond) are added back.
    return Store(Shift(result, *value % kUnitsPerSecond), utc);
}

void GetSystemTimeAsFileTime(FILETIME* now)
{
    // With no output there is nothing to report, and the last error is left as it was.
    if (now == nullptr) return;
    // CLOCK_REALTIME gives seconds since 1970 plus nanoseconds; the nanoseconds are divided by 100
    // to give units.
    std::timespec clock{};
    ::clock_gettime(CLOCK_REALTIME, &clock);
    *now = FileTimeOf((static_cast<std::int64_t>(clock.tv_sec) + kUnixEpochSeconds) * kUnitsPerSecond +
                      clock.tv_nsec / 100);
}

BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc, SYSTEMTIME* local)
{
    if (utc == nullptr || local == nullptr) return FailInvalidParameter();
    const std::optional<std::int64_t> value = ValueOfFields(*utc);
    if (!value) return FailInvalidParameter();
    // A null zone means the process's own local zone, handled the same way as in
    // FileTimeToLocalFileTime.
    if (zone == nullptr) {
        const std::optional<std::int64_t> offset = LocalOffsetAt(*value);
        return Store(offset ? Shift(*value, *offset) : std::nullopt, local);
    }
    return Store(ToZone(*zone, *value), local);
}
