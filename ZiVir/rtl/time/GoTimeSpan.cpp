/*
 * Implements the out-of-line members of the 100-nanosecond duration. The field constructor, += and
 * -= multiply and add on the uint64_t bits and convert back, so overflow wraps around instead of
 * being undefined. Totals divide by a unit and may round away from zero. The absolute totals take
 * the magnitude of those totals, and GetUnits keeps the last decimal digit of the magnitude. Abs
 * and MakeAbsolute leave the smallest 64-bit value as it is.
 */
#include "ZiVir/rtl/time/GoTimeSpan.h"

#include <cstdint>
#include <limits>

namespace {

// Wrapping arithmetic on the two's-complement bits.
LONGLONG Wrap(std::uint64_t bits) { return static_cast<LONGLONG>(bits); }

// Unsigned arithmetic wraps modulo 2^64; in C++20 the conversion back in Wrap is modular too.
std::uint64_t Bits(LONGLONG value) { return static_cast<std::uint64_t>(value); }

// Callers keep the smallest 64-bit value away from here, since its negation does not exist.
LONGLONG Magnitude(LONGLONG value) { return value < 0 ? -value : value; }

}  // namespace

// Each product and the sum wrap independently. Example: 1 day and 2 hours gives 864'000'000'000 +
// 72'000'000'000 = 936'000'000'000 units.
CGoTimeSpan::CGoTimeSpan(LONGLONG days, LONGLONG hours, LONGLONG minutes, LONGLONG seconds, LONGLONG milliseconds,
                         LONGLONG microseconds, LONGLONG units)
    : m_value(Wrap(Bits(days) * Bits(kUnitsPerDay) + Bits(hours) * Bits(kUnitsPerHour) +
                   Bits(minutes) * Bits(kUnitsPerMinute) + Bits(seconds) * Bits(kUnitsPerSecond) +
                   Bits(milliseconds) * Bits(kUnitsPerMillisecond) + Bits(microseconds) * Bits(kUnitsPerMicrosecond) +
                   Bits(units)))
{}

// Division truncates toward zero and the remainder takes the dividend's sign. Example: -15 units
// by 10 gives quotient -1 and remainder -5, and roundAway makes it -2. The quotient's magnitude is
// at most INT64_MAX / 10, so the extra step cannot overflow.
LONGLONG CGoTimeSpan::Total(LONGLONG unit, bool roundAway) const
{
    LONGLONG quotient = m_value / unit;
    if (roundAway && m_value % unit != 0) {
        quotient += m_value < 0 ? -1 : 1;
    }
    return quotient;
}

// Every unit is at least 10, so a total's magnitude always fits.
LONGLONG CGoTimeSpan::GetAbsoluteTotalDays(bool roundAway) const { return Magnitude(GetTotalDays(roundAway)); }

LONGLONG CGoTimeSpan::GetAbsoluteTotalHours(bool roundAway) const { return Magnitude(GetTotalHours(roundAway)); }

LONGLONG CGoTimeSpan::GetAbsoluteTotalMinutes(bool roundAway) const { return Magnitude(GetTotalMinutes(roundAway)); }

LONGLONG CGoTimeSpan::GetAbsoluteTotalSeconds(bool roundAway) const { return Magnitude(GetTotalSeconds(roundAway)); }

LONGLONG CGoTimeSpan::GetAbsoluteTotalMilliseconds(bool roundAway) const
{
    return Magnitude(GetTotalMilliseconds(roundAway));
}

LONGLONG CGoTimeSpan::GetAbsoluteTotalMicroseconds(bool roundAway) const
{
    return Magnitude(GetTotalMicroseconds(roundAway));
}

// Yields the units below one microsecond, since a microsecond is 10 units; -123 gives 3, and the
// smallest value (magnitude 2^63) gives 8.
LONGLONG CGoTimeSpan::GetUnits() const
{
    // The magnitude of the smallest value only exists unsigned.
    const std::uint64_t magnitude = m_value < 0 ? ~Bits(m_value) + 1 : Bits(m_value);
    return static_cast<LONGLONG>(magnitude % 10);
}

CGoTimeSpan CGoTimeSpan::Abs() const
{
    // MakeAbsolute's result is ignored, so the smallest value comes back unchanged.
    CGoTimeSpan copy(*this);
    copy.MakeAbsolute();
    return copy;
}

HRESULT CGoTimeSpan::MakeAbsolute()
{
    if (m_value == std::numeric_limits<LONGLONG>::min()) return E_FAIL;
    m_value = Magnitude(m_value);
    return S_OK;
}

CGoTimeSpan& CGoTimeSpan::operator+=(const CGoTimeSpan& other)
{
    // Example: INT64_MAX plus one unit becomes INT64_MIN.
    m_value = Wrap(Bits(m_value) + Bits(other.m_value));
    return *this;
}

CGoTimeSpan& CGoTimeSpan::operator-=(const CGoTimeSpan& other)
{
    m_value = Wrap(Bits(m_value) - Bits(other.m_value));
    return *this;
}
