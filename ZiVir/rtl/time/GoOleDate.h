// OLE Automation dates (days since 30 December 1899 as a double, the time of
// day as the fraction) and the suite's date-time record.
#pragma once

#include "platform/WinTypes.h"

// Year, month (1-12), day (1-31), hour, minute, second, then 4 zero bytes.
struct PvDateTime {
    WORD year = 0;
    WORD month = 0;
    WORD day = 0;
    WORD hour = 0;
    WORD minute = 0;
    WORD second = 0;
    BYTE reserved[4] = {};
};
static_assert(sizeof(PvDateTime) == 16);

// The OLE date of the record; 0.0 when the fields do not form a time in the
// years 100 to 9999. Before 30 December 1899 the day counts down while the
// fraction still counts the time forward (-1.25 is 29 December, 06:00).
double DateTimeToOleDate(const PvDateTime& value);
// The record of an OLE date, rounded to the second; all zero for a value
// outside the years 100 to 9999.
PvDateTime& OleDateToDateTime(PvDateTime& out, const double& date);
// Days of the month (1-12) in the year; 0 for other months.
int GetDaysInMonth(int year, int month);
