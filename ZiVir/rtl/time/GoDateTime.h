// A point in time as a FILETIME counts it: 100-nanosecond units since
// 1601-01-01 00:00:00. The value never becomes negative (setters refuse it
// with E_INVALIDARG; constructors leave 0 on any failure) and does not say
// whether it is UTC or local time: the caller knows.
//
// Its text form is year-month-day hour:minute:second.fraction, the fields in
// decimal without leading zeros and the fraction as the seven digits of the
// units below one second: "2014-3-17 9:5:7.2500000".
#pragma once

#include "ZiVir/rtl/text/GoString.h"
#include "ZiVir/rtl/time/GoTimeSpan.h"
#include "platform/WinTime.h"
#include "platform/WinTypes.h"

#include <compare>
#include <concepts>
#include <cstdint>
#include <ostream>

class CGoRegKey;

// The layout of an ODBC timestamp; fraction in nanoseconds (0..999999999).
struct GoTimestamp {
    std::int16_t year = 0;
    WORD month = 0;
    WORD day = 0;
    WORD hour = 0;
    WORD minute = 0;
    WORD second = 0;
    DWORD fraction = 0;
};

class CGoDateTime {
public:
    CGoDateTime() = default;
    template <std::integral T>
    explicit CGoDateTime(T value)
    {
        SetValue(static_cast<LONGLONG>(value));
    }
    CGoDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0,
                int microsecond = 0, int units = 0);
    explicit CGoDateTime(const SYSTEMTIME& time) { FromSystemTime(time); }
    explicit CGoDateTime(DATE oleDate) { FromOleDateTime(oleDate); }
    explicit CGoDateTime(const GoTimestamp& timestamp) { FromTimestamp(timestamp); }

    // E_INVALIDARG, value unchanged, for a negative value.
    HRESULT SetValue(LONGLONG value);
    LONGLONG GetValue() const { return m_value; }
    bool IsZero() const { return m_value == 0; }
    void Clear() { m_value = 0; }

    // The current time, in UTC or in the local time of the environment.
    HRESULT SetToNow(bool utc);
    // The current time in the given zone's local time.
    HRESULT SetToNowInTimeZone(const TIME_ZONE_INFORMATION& zone);
    // Takes the value as UTC and turns it into the zone's local time; on
    // failure the value stays as it was.
    HRESULT ConvertToTimeZone(const TIME_ZONE_INFORMATION& zone);

    // Each field must be in range (microsecond 0-999, units 0-9); otherwise
    // E_INVALIDARG and the value stays as it was.
    HRESULT SetDateTime(int year, int month, int day, int hour, int minute, int second, int millisecond = 0,
                        int microsecond = 0, int units = 0);
    HRESULT FromSystemTime(const SYSTEMTIME& time);
    // Whole seconds of an OLE date, taken as they are (no zone conversion).
    // E_FAIL for a date outside the years 100 to 9999.
    HRESULT FromOleDateTime(DATE oleDate);
    // E_INVALIDARG for a year below 1 or a fraction from one second up.
    // S_FALSE when nanoseconds were lost (the fraction is not a multiple of 100).
    HRESULT FromTimestamp(const GoTimestamp& timestamp);

    SYSTEMTIME ToSystemTime() const;
    // The value taken as UTC, in local time, to the whole second. E_FAIL
    // (and 0.0) beyond the year 9999.
    HRESULT ToOleDateTime(DATE& oleDate) const;
    GoTimestamp ToTimestamp() const;

    int GetYear() const { return ToSystemTime().wYear; }
    int GetMonth() const { return ToSystemTime().wMonth; }
    int GetDay() const { return ToSystemTime().wDay; }
    int GetHour() const { return ToSystemTime().wHour; }
    int GetMinute() const { return ToSystemTime().wMinute; }
    int GetSecond() const { return ToSystemTime().wSecond; }
    int GetMillisecond() const { return ToSystemTime().wMilliseconds; }
    int GetMicrosecond() const { return static_cast<int>(m_value % 10'000 / 10); }
    int GetUnits() const { return static_cast<int>(m_value % 10); }

    // UTC to local time and back, in place or into result.
    HRESULT ToLocal();
    HRESULT ToLocal(CGoDateTime& result) const;
    HRESULT ToUtc();
    HRESULT ToUtc(CGoDateTime& result) const;

    // A result before 1601 or beyond the 64-bit range is refused with
    // E_INVALIDARG and changes nothing.
    HRESULT Add(const CGoTimeSpan& span);
    HRESULT Add(const CGoTimeSpan& span, CGoDateTime& result) const;
    HRESULT Subtract(const CGoTimeSpan& span);
    HRESULT Subtract(const CGoTimeSpan& span, CGoDateTime& result) const;
    friend CGoTimeSpan operator-(const CGoDateTime& left, const CGoDateTime& right)
    {
        return CGoTimeSpan(left.m_value - right.m_value);
    }

    friend bool operator==(const CGoDateTime&, const CGoDateTime&) = default;
    friend auto operator<=>(const CGoDateTime&, const CGoDateTime&) = default;

    CGoString Format() const;
    // E_FAIL for a malformed text; the value changes only on success. The
    // fraction counts units, so ".5" adds 5 units (500 ns).
    HRESULT Parse(const char* text);

    // The text form as a string value.
    HRESULT SaveToRegistry(CGoRegKey& key, const wchar_t* valueName) const;
    HRESULT LoadFromRegistry(CGoRegKey& key, const wchar_t* valueName);

private:
    LONGLONG m_value = 0;
};

// day-month-year hour:minute:second in decimal without leading zeros.
std::ostream& operator<<(std::ostream& stream, const CGoDateTime& value);
