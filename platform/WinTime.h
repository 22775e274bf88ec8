// Windows' time records and the conversions between them: FILETIME counts
// 100-nanosecond units since 1601-01-01 00:00:00, SYSTEMTIME holds the
// calendar fields, an OLE Automation DATE counts days since 30 December 1899.
// Local time is the zone of the environment (TZ), as localtime_r sees it.
//
// Each conversion returns FALSE with ERROR_INVALID_PARAMETER in the thread's
// last error when its input is out of range.
#pragma once

#include "platform/WinTypes.h"

struct SYSTEMTIME {
    WORD wYear = 0;
    WORD wMonth = 0;      // 1-12
    WORD wDayOfWeek = 0;  // 0 = Sunday; ignored on input
    WORD wDay = 0;        // 1-31
    WORD wHour = 0;
    WORD wMinute = 0;
    WORD wSecond = 0;
    WORD wMilliseconds = 0;
};
static_assert(sizeof(SYSTEMTIME) == 16);

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};
static_assert(sizeof(FILETIME) == 8);

// Days since 30 December 1899; the fraction is the time of day.
using DATE = double;

// A zone described as Windows describes it: local = UTC - (Bias + the
// standard or daylight bias), in minutes. A transition date with wYear 0
// recurs every year: wDayOfWeek (0 = Sunday) occurrence wDay (1-5, 5 = the
// last) of wMonth at the given time; with wYear set, wMonth/wDay are the
// date itself. wMonth 0 in either date means the zone has no daylight time.
// The daylight start is given in standard time, its end in daylight time.
struct TIME_ZONE_INFORMATION {
    LONG Bias = 0;
    wchar_t StandardName[32] = {};
    SYSTEMTIME StandardDate;
    LONG StandardBias = 0;
    wchar_t DaylightName[32] = {};
    SYSTEMTIME DaylightDate;
    LONG DaylightBias = 0;
};

// Accepts the years from 1601 as long as the result stays below 2^63.
BOOL SystemTimeToFileTime(const SYSTEMTIME* systemTime, FILETIME* fileTime);
// Refuses values from 2^63 up.
BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime);
// UTC <-> local time with the offset in force at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);
void GetSystemTimeAsFileTime(FILETIME* now);
// A null zone means the local zone of the environment.
BOOL SystemTimeToTzSpecificLocalTime(const TIME_ZONE_INFORMATION* zone, const SYSTEMTIME* utc, SYSTEMTIME* local);
