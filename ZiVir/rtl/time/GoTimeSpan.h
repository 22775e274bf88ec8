// A signed duration in 100-nanosecond units.
//
// Arithmetic that would leave the 64-bit range wraps around (it is done on
// the unsigned bits), so it is defined for every input.
#pragma once

#include "platform/WinTypes.h"

#include <compare>

class CGoTimeSpan {
public:
    static constexpr LONGLONG kUnitsPerMicrosecond = 10;
    static constexpr LONGLONG kUnitsPerMillisecond = 10'000;
    static constexpr LONGLONG kUnitsPerSecond = 10'000'000;
    static constexpr LONGLONG kUnitsPerMinute = 600'000'000;
    static constexpr LONGLONG kUnitsPerHour = 36'000'000'000;
    static constexpr LONGLONG kUnitsPerDay = 864'000'000'000;

    CGoTimeSpan() = default;
    explicit CGoTimeSpan(LONGLONG value) : m_value(value) {}
    // The sum of each count times its unit.
    CGoTimeSpan(LONGLONG days, LONGLONG hours, LONGLONG minutes, LONGLONG seconds, LONGLONG milliseconds = 0,
                LONGLONG microseconds = 0, LONGLONG units = 0);

    void SetValue(LONGLONG value) { m_value = value; }
    LONGLONG GetValue() const { return m_value; }
    bool IsZero() const { return m_value == 0; }

    // The value divided by the unit, truncated toward zero; with roundAway a
    // remainder moves the result one further from zero.
    LONGLONG GetTotalDays(bool roundAway = false) const { return Total(kUnitsPerDay, roundAway); }
    LONGLONG GetTotalHours(bool roundAway = false) const { return Total(kUnitsPerHour, roundAway); }
    LONGLONG GetTotalMinutes(bool roundAway = false) const { return Total(kUnitsPerMinute, roundAway); }
    LONGLONG GetTotalSeconds(bool roundAway = false) const { return Total(kUnitsPerSecond, roundAway); }
    LONGLONG GetTotalMilliseconds(bool roundAway = false) const { return Total(kUnitsPerMillisecond, roundAway); }
    LONGLONG GetTotalMicroseconds(bool roundAway = false) const { return Total(kUnitsPerMicrosecond, roundAway); }
    // The magnitudes of the totals above.
    LONGLONG GetAbsoluteTotalDays(bool roundAway = false) const;
    LONGLONG GetAbsoluteTotalHours(bool roundAway = false) const;
    LONGLONG GetAbsoluteTotalMinutes(bool roundAway = false) const;
    LONGLONG GetAbsoluteTotalSeconds(bool roundAway = false) const;
    LONGLONG GetAbsoluteTotalMilliseconds(bool roundAway = false) const;
    LONGLONG GetAbsoluteTotalMicroseconds(bool roundAway = false) const;

    // Components of the magnitude: -90 minutes has 1 hour and 30 minutes.
    LONGLONG GetHours() const { return GetAbsoluteTotalHours() % 24; }
    LONGLONG GetMinutes() const { return GetAbsoluteTotalMinutes() % 60; }
    LONGLONG GetSeconds() const { return GetAbsoluteTotalSeconds() % 60; }
    LONGLONG GetMilliseconds() const { return GetAbsoluteTotalMilliseconds() % 1000; }
    LONGLONG GetMicroseconds() const { return GetAbsoluteTotalMicroseconds() % 1000; }
    LONGLONG GetUnits() const;

    // A copy with the sign dropped. The smallest 64-bit value has no positive
    // counterpart and stays as it is.
    CGoTimeSpan Abs() const;
    // E_FAIL when the value stays negative (only the smallest value does).
    HRESULT MakeAbsolute();

    CGoTimeSpan& operator+=(const CGoTimeSpan& other);
    CGoTimeSpan& operator-=(const CGoTimeSpan& other);
    friend CGoTimeSpan operator+(CGoTimeSpan left, const CGoTimeSpan& right) { return left += right; }
    friend CGoTimeSpan operator-(CGoTimeSpan left, const CGoTimeSpan& right) { return left -= right; }

    friend bool operator==(const CGoTimeSpan&, const CGoTimeSpan&) = default;
    friend auto operator<=>(const CGoTimeSpan&, const CGoTimeSpan&) = default;

private:
    LONGLONG Total(LONGLONG unit, bool roundAway) const;

    LONGLONG m_value = 0;
};
