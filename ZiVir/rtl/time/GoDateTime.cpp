/*
 * Holds a point in time as a non-negative count of 100-nanosecond units and converts it to and
 * from the Windows SYSTEMTIME and FILETIME forms, OLE dates, ODBC-style timestamps, its own text
 * form and registry string values. Every setter builds a new count first and stores it through
 * SetValue or the local Assign helper, so a failing conversion or an overflowing sum leaves the
 * stored count as it was. Conversions that pass through SYSTEMTIME keep only whole milliseconds,
 * so the finer part is carried beside them and added back by hand. Zone and local/UTC shifts go
 * through the system conversion calls.
 */
#include "ZiVir/rtl/time/GoDateTime.h"

#include "ZiVir/rtl/system/GoRegKey.h"
#include "ZiVir/rtl/text/GoNumberText.h"
#include "ZiVir/rtl/time/GoOleDate.h"
#include "platform/WinError.h"

#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace {

// Divisors for the remainder below one millisecond and below one second, the parts SYSTEMTIME
// cannot carry.
constexpr LONGLONG kUnitsPerMillisecond = CGoTimeSpan::kUnitsPerMillisecond;
constexpr LONGLONG kUnitsPerSecond = CGoTimeSpan::kUnitsPerSecond;
// The bound on a timestamp fraction, which is counted in nanoseconds.
constexpr LONG kNanosecondsPerSecond = 1'000'000'000;
// The last year an OLE date can carry here; later values are refused rather than converted.
constexpr int kLastOleYear = 9999;

// The failure of the system call just made; never a success code, even when
// the call left no error number behind.
HRESULT LastErrorResult()
{
    const DWORD error = GetLastError();
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

LONGLONG ValueOf(const FILETIME& time)
{
    // The high half is widened to unsigned before the shift so that shifting by 32 is defined; a
    // FILETIME with its top bit set comes out negative, which SetValue then refuses.
    return static_cast<LONGLONG>((static_cast<ULONGLONG>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
}

FILETIME FileTimeFromValue(LONGLONG value)
{
    const auto bits = static_cast<ULONGLONG>(value);
    // The inverse of ValueOf; only non-negative counts reach it, because the stored count is never
    // negative.
    return FILETIME{static_cast<DWORD>(bits & 0xFFFFFFFFu), static_cast<DWORD>(bits >> 32)};
}

// True for 0 to 65535, the range of a SYSTEMTIME field.
bool FitsWord(int value) { return value >= 0 && value <= std::numeric_limits<WORD>::max(); }

// The value of the fields, or the failure of the conversion.
HRESULT ValueOfFields(const SYSTEMTIME& time, LONGLONG& value)
{
    FILETIME fileTime;
    // SystemTimeToFileTime refuses field combinations that form no date, such as 30 February, so
    // every setter that goes through here gets its calendar check from it.
    if (!SystemTimeToFileTime(&time, &fileTime)) return LastErrorResult();
    value = ValueOf(fileTime);
    return S_OK;
}

// Sums that leave the 64-bit range are refused like negative results.
std::optional<LONGLONG> Sum(LONGLONG left, LONGLONG right)
{
    LONGLONG result = 0;
    if (__builtin_add_overflow(left, right, &result)) return std::nullopt;
    return result;
}

std::optional<LONGLONG> Difference(LONGLONG left, LONGLONG right)
{
    LONGLONG result = 0;
    if (__builtin_sub_overflow(left, right, &result)) return std::nullopt;
    return result;
}

HRESULT Assign(std::optional<LONGLONG> value, CGoDateTime& target)
{
    // A sum that left the 64-bit range becomes E_INVALIDARG; a negative result is refused by
    // SetValue. In both cases target keeps its value.
    return value ? target.SetValue(*value) : E_INVALIDARG;
}

// Shifts the count through a FILETIME conversion such as local to UTC; result is written only when
// the conversion succeeds.
HRESULT Convert(LONGLONG value, BOOL (*conversion)(const FILETIME*, FILETIME*), CGoDateTime& result)
{
    const FILETIME source = FileTimeFromValue(value);
    FILETIME converted;
    if (!conversion(&source, &converted)) return LastErrorResult();
    return result.SetValue(ValueOf(converted));
}

// One field of the text form: a decimal number that fits a 16-bit field,
// read in the C locale as atoi reads it. Anything else is malformed.
std::optional<WORD> ParseField(std::string_view text)
{
    if (text.empty()) return std::nullopt;
    // The field is copied into a std::string because a string_view carries no terminating null for
    // the C-string reader.
    const LONG value = GoStrToLong(std::string(text).c_str());
    if (value < 0 || value > std::numeric_limits<WORD>::max()) return std::nullopt;
    return static_cast<WORD>(value);
}

// Cuts the field that ends at the next separator (searched from `from` on)
// and moves the text on behind the separator.
std::optional<WORD> TakeField(std::string_view& text, char separator, size_t from = 0)
{
    // With from set to 4, "2014-3-17" finds the '-' at index 4 and cuts "2014"; a from beyond the
    // text also yields npos and so a malformed field.
    const size_t end = text.find(separator, from);
    if (end == std::string_view::npos) return std::nullopt;
    std::optional<WORD> field = ParseField(text.substr(0, end));
    // The separator is dropped along with the field, so the next call starts at the following
    // field.
    text.remove_prefix(end + 1);
    return field;
}

}  // namespace

CGoDateTime::CGoDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                         int microsecond, int units)
{
    // The result is dropped: on failure the count keeps its default of 0.
    SetDateTime(year, month, day, hour, minute, second, millisecond, microsecond, units);
}

HRESULT CGoDateTime::SetValue(LONGLONG value)
{
    // Zero, 1601-01-01 00:00:00, is allowed; only negatives are refused.
    if (value < 0) return E_INVALIDARG;
    m_value = value;
    return S_OK;
}

HRESULT CGoDateTime::SetToNow(bool utc)
{
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    if (utc) return SetValue(ValueOf(now));
    // The local form is taken from the UTC clock through FileTimeToLocalFileTime, the
    // environment's zone.
    return Convert(ValueOf(now), FileTimeToLocalFileTime, *this);
}

HRESULT CGoDateTime::SetToNowInTimeZone(const TIME_ZONE_INFORMATION& zone)
{
    // Works on a copy so that *this changes only when both steps succeed.
    CGoDateTime now;
    HRESULT hr = now.SetToNow(true);
    if (SUCCEEDED(hr)) hr = now.ConvertToTimeZone(zone);
    if (SUCCEEDED(hr)) *this = now;
    return hr;
}

HRESULT CGoDateTime::ConvertToTimeZone(const TIME_ZONE_INFORMATION& zone)
{
    // The zone conversion works on whole milliseconds; the rest is kept aside.
    const SYSTEMTIME utc = ToSystemTime();
    SYSTEMTIME local;
    // SystemTimeToTzSpecificLocalTime takes the fields as UTC and applies the zone's bias and
    // daylight rules.
    if (!SystemTimeToTzSpecificLocalTime(&zone, &utc, &local)) return LastErrorResult();
    LONGLONG value = 0;
    const HRESULT hr = ValueOfFields(local, value);
    if (FAILED(hr)) return hr;
    // The remainder below one millisecond is added back; for a count ending in 12345 the remainder
    // is 2345 units, 234.5 microseconds.
    return Assign(Sum(value, m_value % kUnitsPerMillisecond), *this);
}

HRESULT CGoDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond,
                                 int microsecond, int units)
{
    // Checked before narrowing, so that 257 cannot pass as month 1.
    for (int field : {year, month, day, hour, minute, second, millisecond}) {
        if (!FitsWord(field)) return E_INVALIDARG;
    }
    // Microseconds and units are checked by their own ranges, since they never go into a
    // SYSTEMTIME field.
    if (microsecond < 0 || microsecond > 999 || units < 0 || units > 9) return E_INVALIDARG;

    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    time.wMilliseconds = static_cast<WORD>(millisecond);
    LONGLONG value = 0;
    const HRESULT hr = ValueOfFields(time, value);
    if (FAILED(hr)) return hr;
    // The finer parts are added as units, 10 per microsecond: microsecond 250 and units 3 add 2503
    // units to the millisecond-precise count.
    return Assign(Sum(value, static_cast<LONGLONG>(microsecond) * 10 + units), *this);
}

HRESULT CGoDateTime::FromSystemTime(const SYSTEMTIME& time)
{
    LONGLONG value = 0;
    const HRESULT hr = ValueOfFields(time, value);
    // SYSTEMTIME is converted as it stands, with no zone shift.
    return FAILED(hr) ? hr : SetValue(value);
}

HRESULT CGoDateTime::FromOleDateTime(DATE oleDate)
{
    PvDateTime fields;
    OleDateToDateTime(fields, oleDate);
    // A year of 0 means OleDateToDateTime refused the date and left the record all zero.
    if (fields.year == 0) return E_FAIL;
    SYSTEMTIME time;
    time.wYear = fields.year;
    time.wMonth = fields.month;
    time.wDay = fields.day;
    time.wHour = fields.hour;
    time.wMinute = fields.minute;
    time.wSecond = fields.second;
    return FromSystemTime(time);
}

HRESULT CGoDateTime::FromTimestamp(const GoTimestamp& timestamp)
{
    // Checked before the cast to WORD, where a negative year would wrap to a large one.
    if (timestamp.year < 1) return E_INVALIDARG;
    // A fraction of a second or more would spill into the seconds unseen.
    if (timestamp.fraction >= static_cast<DWORD>(kNanosecondsPerSecond)) return E_INVALIDARG;
    SYSTEMTIME time;
    time.wYear = static_cast<WORD>(timestamp.year);
    time.wMonth = timestamp.month;
    time.wDay = timestamp.day;
    time.wHour = timestamp.hour;
    time.wMinute = timestamp.minute;
    time.wSecond = timestamp.second;
    LONGLONG value = 0;
    HRESULT hr = ValueOfFields(time, value);
    if (FAILED(hr)) return hr;
    // Nanoseconds become 100-ns units by integer division: 123456789 ns adds 1234567 units and
    // loses 89 ns.
    hr = Assign(Sum(value, timestamp.fraction / 100), *this);
    if (FAILED(hr)) return hr;
    // Any nanoseconds lost in the division turn success into S_FALSE.
    return timestamp.fraction % 100 != 0 ? S_FALSE : S_OK;
}

SYSTEMTIME CGoDateTime::ToSystemTime() const
{
    const FILETIME fileTime = FileTimeFromValue(m_value);
    SYSTEMTIME time;
    // A count FileTimeToSystemTime cannot convert gives an all-zero SYSTEMTIME, so every getter
    // built on it reads 0.
    if (!FileTimeToSystemTime(&fileTime, &time)) return SYSTEMTIME{};
    return time;
}

HRESULT CGoDateTime::ToOleDateTime(DATE& oleDate) const
{
    // Set first so that every failure path leaves 0.0.
    oleDate = 0.0;
    CGoDateTime local;
    // The count is shifted to local time before the OLE fields are built from it.
    const HRESULT hr = ToLocal(local);
    if (FAILED(hr)) return hr;
    const SYSTEMTIME time = local.ToSystemTime();
    // Milliseconds and the finer parts are not carried over; only whole seconds reach the OLE
    // date.
    if (time.wYear > kLastOleYear) return E_FAIL;
    PvDateTime fields;
    fields.year = time.wYear;
    fields.month = time.wMonth;
    fields.day = time.wDay;
    fields.hour = time.wHour;
    fields.minute = time.wMinute;
    fields.second = time.wSecond;
    oleDate = DateTimeToOleDate(fields);
    return S_OK;
}

GoTimestamp CGoDateTime::ToTimestamp() const
{
    const SYSTEMTIME time = ToSystemTime();
    GoTimestamp timestamp;
    timestamp.year = static_cast<std::int16_t>(time.wYear);
    timestamp.month = time.wMonth;
    timestamp.day = time.wDay;
    timestamp.hour = time.wHour;
    timestamp.minute = time.wMinute;
    timestamp.second = time.wSecond;
    // Units below one second times 100 give nanoseconds: 2500000 units become 250000000 ns, always
    // below one second and so within a DWORD.
    timestamp.fraction = static_cast<DWORD>(m_value % kUnitsPerSecond * 100);
    return timestamp;
}

HRESULT CGoDateTime::ToLocal() { return ToLocal(*this); }

// Convert reads the count before writing result, so passing *this as result is allowed.
HRESULT CGoDateTime::ToLocal(CGoDateTime& result) const { return Convert(m_value, FileTimeToLocalFileTime, result); }

HRESULT CGoDateTime::ToUtc() { return ToUtc(*this); }

HRESULT CGoDateTime::ToUtc(CGoDateTime& result) const { return Convert(m_value, LocalFileTimeToFileTime, result); }

HRESULT CGoDateTime::Add(const CGoTimeSpan& span) { return Add(span, *this); }

HRESULT CGoDateTime::Add(const CGoTimeSpan& span, CGoDateTime& result) const
{
    // Sum catches 64-bit overflow; Assign then refuses a negative result, a time before 1601.
    return Assign(Sum(m_value, span.GetValue()), result);
}

HRESULT CGoDateTime::Subtract(const CGoTimeSpan& span) { return Subtract(span, *this); }

HRESULT CGoDateTime::Subtract(const CGoTimeSpan& span, CGoDateTime& result) const
{
    // Subtracting a negative span can overflow the same way as adding, and is refused the same
    // way.
    return Assign(Difference(m_value, span.GetValue()), result);
}

CGoString CGoDateTime::Format() const
{
    const SYSTEMTIME time = ToSystemTime();
    char text[64];
    // The fraction is zero-padded to seven digits, so 5 units print as "0000005" and 2500000 units
    // as "2500000", and Parse reads either back as the same count.
    std::snprintf(text, sizeof(text), "%u-%u-%u %u:%u:%u.%07lld", unsigned{time.wYear}, unsigned{time.wMonth},
                  unsigned{time.wDay}, unsigned{time.wHour}, unsigned{time.wMinute}, unsigned{time.wSecond},
                  static_cast<long long>(m_value % kUnitsPerSecond));
    return CGoString(text);
}

HRESULT CGoDateTime::Parse(const char* text)
{
    // A null text counts as malformed, not as an invalid argument.
    if (text == nullptr) return E_FAIL;
    std::string_view rest(text);
    // The year runs to the first "-" from the fifth character on, so it has
    // at least four digits.
    const std::optional<WORD> year = TakeField(rest, '-', 4);
    if (!year) return E_FAIL;
    const std::optional<WORD> month = TakeField(rest, '-');
    if (!month) return E_FAIL;
    const std::optional<WORD> day = TakeField(rest, ' ');
    if (!day) return E_FAIL;
    const std::optional<WORD> hour = TakeField(rest, ':');
    if (!hour) return E_FAIL;
    const std::optional<WORD> minute = TakeField(rest, ':');
    if (!minute) return E_FAIL;
    // The seconds must end at a '.', so a text without a fraction part is malformed.
    const std::optional<WORD> second = TakeField(rest, '.');
    if (!second) return E_FAIL;
    // The rest counts units; it must stay below one second.
    const LONG fraction = GoStrToLong(std::string(rest).c_str());
    // Seven nines, 9999999 units, is the largest fraction accepted.
    if (fraction < 0 || fraction >= kUnitsPerSecond) return E_FAIL;

    SYSTEMTIME time;
    time.wYear = *year;
    time.wMonth = *month;
    time.wDay = *day;
    time.wHour = *hour;
    time.wMinute = *minute;
    time.wSecond = *second;
    LONGLONG value = 0;
    // A day outside its month, such as 31 April, fails here even though each field fit its WORD.
    const HRESULT hr = ValueOfFields(time, value);
    if (FAILED(hr)) return hr;
    return Assign(Sum(value, fraction), *this);
}

HRESULT CGoDateTime::SaveToRegistry(CGoRegKey& key, const wchar_t* valueName) const
{
    // The stored string is the Format text, fraction included, so LoadFromRegistry gets back the
    // same count through Parse.
    if (!key.SetStringValue(valueName, Format().c_str())) return LastErrorResult();
    return S_OK;
}

HRESULT CGoDateTime::LoadFromRegistry(CGoRegKey& key, const wchar_t* valueName)
{
    std::string text;
    // When the query fails without an error number, LastErrorResult still reports E_FAIL.
    if (!key.QueryStringValue(valueName, text)) return LastErrorResult();
    return Parse(text.c_str());
}

std::ostream& operator<<(std::ostream& stream, const CGoDateTime& value)
{
    // Built as text first so that a locale on the stream cannot group digits.
    const SYSTEMTIME time = value.ToSystemTime();
    char text[48];
    // Day comes first and there is no fraction, so this text is not the form Parse reads.
    std::snprintf(text, sizeof(text), "%u-%u-%u %u:%u:%u", unsigned{time.wDay}, unsigned{time.wMonth},
                  unsigned{time.wYear}, unsigned{time.wHour}, unsigned{time.wMinute}, unsigned{time.wSecond});
    return stream << text;
}
