// A time of day held as seconds since midnight, with text forms after
// Windows-style pictures such as "HH:mm:ss" or "h:mm:ss tt".
#pragma once

#include "ZiVir/rtl/text/GoString.h"
#include "platform/WinTypes.h"

constexpr LONG kGoSecondsPerDay = 86400;

class CGoTime {
public:
    CGoTime() = default;
    // Stores the seconds as they are given (no reduction to one day).
    explicit CGoTime(LONG seconds) : m_seconds(seconds) {}

    LONG GetSeconds() const { return m_seconds; }
    LONG GetHour() const { return m_seconds / 3600; }
    LONG GetMinute() const { return (m_seconds % 3600) / 60; }
    LONG GetSecond() const { return m_seconds % 60; }

    // No range check: 25:00:00 is stored as 90000 seconds.
    bool SetTime(LONG hour, LONG minute, LONG second);
    // Reduces to 0..86399.
    bool SetSeconds(LONG seconds);
    // The local time, rounded to the nearest second; not reduced afterwards,
    // so from 23:59:59.500 on it reads 86400.
    void SetToNow();

    // Empties text and writes the time after the picture (the locale's time
    // picture when none is given). Returns text's characters, or null and
    // text untouched for a null or empty picture.
    const char* Format(CGoString& text, const char* picture) const;
    const char* Format(CGoString& text) const;

    // Reads text after the picture (the locale's time picture when none is
    // given); fields the picture lacks count as 0. False for a null text or a
    // null or empty picture.
    bool Parse(const char* text, const char* picture);
    bool Parse(const char* text);

    friend bool operator==(const CGoTime&, const CGoTime&) = default;

private:
    LONG m_seconds = 0;
};
