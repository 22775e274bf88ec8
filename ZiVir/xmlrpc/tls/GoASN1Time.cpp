/*
 * Splits the ASN.1 time text into calendar fields and turns them into seconds since 1970 with
 * timegm or mktime.
 */
#include "ZiVir/xmlrpc/tls/GoASN1Time.h"

#include <cstdio>
#include <ctime>
#include <string>

bool GoASN1TimeToTime64(const ASN1_TIME* time, LONGLONG* value)
{
    if (time == nullptr || value == nullptr) return false;
    // Copied into a string so sscanf sees a terminating NUL, which ASN.1 string data need not
    // have.
    const std::string text(reinterpret_cast<const char*>(ASN1_STRING_get0_data(time)),
                           static_cast<std::size_t>(ASN1_STRING_length(time)));
    const bool utc = ASN1_STRING_type(time) == V_ASN1_UTCTIME;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    char zone = 0;
    const int parsed = std::sscanf(text.c_str(), utc ? "%2d%2d%2d%2d%2d%2d%c" : "%4d%2d%2d%2d%2d%2d%c", &year, &month,
                                   &day, &hour, &minute, &second, &zone);
    // Six fields are enough. Without a zone letter, zone stays 0 and the time is read as local.
    if (parsed < 6) return false;
    if (utc) year += year < 70 ? 2000 : 1900;
    std::tm parts{};
    parts.tm_year = year - 1900;
    parts.tm_mon = month - 1;
    parts.tm_mday = day;
    parts.tm_hour = hour;
    parts.tm_min = minute;
    parts.tm_sec = second;
    // -1 lets mktime decide daylight saving for a local time.
    parts.tm_isdst = -1;
    *value = static_cast<LONGLONG>(zone == 'Z' ? timegm(&parts) : mktime(&parts));
    return true;
}
