// A calendar date held as its Julian day number (1 January 2000 is 2451545;
// 0 is no valid date). Dates from 15 October 1582 on are Gregorian, earlier
// ones Julian. Text forms follow Windows-style pictures such as "dd.MM.yyyy".
#pragma once

#include "ZiVir/rtl/text/GoString.h"
#include "platform/WinTypes.h"

#include <ostream>
#include <vector>

class CGoDate {
public:
    CGoDate() = default;
    CGoDate(LONG year, LONG month, LONG day) { SetDate(year, month, day); }
    explicit CGoDate(LONG dayNumber) : m_dayNumber(dayNumber) {}

    LONG GetDayNumber() const { return m_dayNumber; }
    bool IsValid() const { return m_dayNumber != 0; }

    // False, and day number 0, for a date that does not exist.
    bool SetDate(LONG year, LONG month, LONG day);
    bool SetDayNumber(LONG dayNumber);
    bool SetToToday();

    // Each pointer may be null.
    void GetYearMonthDay(LONG* year, LONG* month, LONG* day) const;
    LONG GetYear() const;
    LONG GetMonth() const;
    LONG GetDay() const;
    // year x 65536 + month x 256 + day
    LONG GetPackedDate() const;

    // Field changes; a day that the new month lacks is cut to its last day.
    bool SetYear(LONG year);
    // Months counted on from the date's year: 14 is February of the next
    // year. Refused (false, date unchanged) for a month below 1.
    bool SetMonth(LONG month);
    // Does nothing for a day the month lacks.
    void SetDay(LONG day);
    bool AddYears(LONG years);
    bool AddMonths(LONG months);

    static bool IsLeapYear(LONG year);
    static LONG DaysInYear(LONG year);
    LONG DaysInMonth() const;
    LONG DayOfYear() const;
    // 0 = Monday .. 6 = Sunday.
    LONG DayOfWeek() const;

    // Names from the locale data ("" for a date without a valid month).
    const char* GetDayName() const;
    const char* GetDayAbbreviation() const;
    const char* GetMonthName() const;
    const char* GetMonthAbbreviation() const;

    // Empties text and writes the date after the picture (the locale's short
    // date picture when none is given). Returns text's characters, or null and
    // text untouched for a null or empty picture.
    const char* Format(CGoString& text, const char* picture) const;
    const char* Format(CGoString& text) const;

    // Reads text after the picture (the locale's short date picture when none
    // is given). False, and day number 0, when the text does not give a valid
    // date or the picture lacks the day, the month or the year.
    bool Parse(const char* text, const char* picture);
    bool Parse(const char* text);

    // Weeks begin on the locale's first day of the week (Monday) and belong to
    // the year that holds their key day: keyDay 0 = Monday .. 6 = Sunday, -1
    // (or any other value) the locale's key day, Thursday, which gives the
    // ISO 8601 week numbers.
    void GetWeekBounds(CGoDate* first, CGoDate* last) const;
    // Returns the year the date's week belongs to.
    LONG GetWeekOfYear(LONG* weekYear, LONG* week, int keyDay = -1) const;
    LONG GetFirstDayOfWeekOne(int keyDay = -1) const;
    // week year x 100 + week number
    LONG GetWeekCode(int keyDay = -1) const;
    static void GetWeekBoundsOf(LONG year, LONG week, CGoDate* first, CGoDate* last, int keyDay = -1);
    static LONG GetWeeksInYear(LONG year, int keyDay = -1);
    // The week codes of the weeks that overlap the month; returns their count.
    static LONG GetWeeksOfMonth(LONG year, LONG month, std::vector<LONG>& weekCodes, int keyDay = -1);

    friend bool operator==(const CGoDate&, const CGoDate&) = default;

private:
    LONG m_dayNumber = 0;
};

// day-month-year in decimal without leading zeros: 17-3-2014.
std::ostream& operator<<(std::ostream& os, const CGoDate& date);
