/*
 * Keeps a time of day as a count of seconds since midnight and formats or parses it through
 * Windows-style pictures, the defaults coming from the process's GoLocaleData. Formatting walks
 * the picture with GoWalkPicture and prints each hour, minute, second or designator field in
 * place; parsing collects field texts with GoParsePicture and applies the AM/PM designator before
 * storing. Both picture letters for hours fill the same field when parsing.
 */
#include "ZiVir/rtl/time/GoTime.h"

#include "ZiVir/rtl/text/GoNumberText.h"
#include "ZiVir/rtl/time/GoLocaleData.h"
#include "ZiVir/rtl/time/GoPicture.h"

#include <ctime>

namespace {

// 12 hours in seconds; counts below it take the AM designator, counts from it on take PM.
constexpr LONG kNoon = 43200;

bool IsTimeFieldLetter(char c) { return c == 'H' || c == 'h' || c == 'm' || c == 's' || c == 't'; }

// 'H' and 'h' both map to the hour field, so a 24-hour or 12-hour run fills the same value when
// parsing.
char TimeFieldOf(char c)
{
    switch (c) {
    case 'H':
    case 'h': return 'h';
    case 'm': return 'm';
    case 's': return 's';
    case 't': return 't';
    default: return 0;
    }
}

}  // namespace

bool CGoTime::SetTime(LONG hour, LONG minute, LONG second)
{
    // Out-of-range fields wrap in 32 bits rather than overflow.
    m_seconds = static_cast<LONG>(static_cast<long long>(second) + static_cast<long long>(hour) * 3600 +
                                  static_cast<long long>(minute) * 60);
    return true;
}

bool CGoTime::SetSeconds(LONG seconds)
{
    // Brings any count into 0 to 86399: -1 becomes 86399 and 86400 becomes 0.
    m_seconds = (seconds % kGoSecondsPerDay + kGoSecondsPerDay) % kGoSecondsPerDay;
    return true;
}

void CGoTime::SetToNow()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    const LONG milliseconds = static_cast<LONG>(now.tv_nsec / 1000000);
    // Milliseconds are rounded to the nearest second: 499 adds nothing, 500 adds one.
    SetTime(local.tm_hour, local.tm_min, local.tm_sec + milliseconds / 500);
}

const char* CGoTime::Format(CGoString& text, const char* picture) const
{
    // A null or empty picture formats nothing and returns null rather than an empty text.
    if (!picture || !*picture) return nullptr;
    const GoLocaleData& locale = GoGetLocaleData();
    text.clear();
    GoWalkPicture(
        picture, IsTimeFieldLetter,
        [&](char letter, size_t count) {
            switch (letter) {
            case 'H': GoAppendPictureNumber(text, GetHour(), GoPictureNumberWidth(count)); break;
            case 'h': {
                LONG hour = GetHour();
                // Twelve-hour form: hour 0 prints as 12, 13 as 1, and 12 stays 12.
                if (hour >= 12) hour -= 12;
                GoAppendPictureNumber(text, hour == 0 ? 12 : hour, GoPictureNumberWidth(count));
                break;
            }
            case 'm': GoAppendPictureNumber(text, GetMinute(), GoPictureNumberWidth(count)); break;
            case 's': GoAppendPictureNumber(text, GetSecond(), GoPictureNumberWidth(count)); break;
            // The remaining letter is 't'; any run length prints the whole designator.
            default: text += m_seconds < kNoon ? locale.amDesignator : locale.pmDesignator; break;
            }
        },
        [&](char literal) { text += literal; });
    return text.c_str();
}

const char* CGoTime::Format(CGoString& text) const { return Format(text, GoGetLocaleData().timePicture.c_str()); }

bool CGoTime::Parse(const char* text, const char* picture)
{
    // A null text or a null or empty picture fails without changing the time.
    if (!text || !picture || !*picture) return false;
    const GoLocaleData& locale = GoGetLocaleData();
    enum class Designator { None, Am, Pm } designator = Designator::None;
    LONG hour = 0;
    LONG minute = 0;
    LONG second = 0;
    GoParsePicture(text, picture, TimeFieldOf, [&](char field, const std::string& value) {
        switch (field) {
        case 'h': hour = GoStrToLong(value.c_str()); break;
        case 'm': minute = GoStrToLong(value.c_str()); break;
        case 's': second = GoStrToLong(value.c_str()); break;
        default:
            // The designator must equal the locale's text exactly; any other text leaves the hour
            // as a 24-hour value.
            if (value == locale.amDesignator) designator = Designator::Am;
            else if (value == locale.pmDesignator) designator = Designator::Pm;
            break;
        }
    });
    // With a designator, 12 AM becomes hour 0 and 12 PM stays 12; 3 PM becomes 15.
    if (designator != Designator::None && hour == 12) hour = 0;
    if (designator == Designator::Pm) hour += 12;
    // The fields are not range-checked, so the result is always true.
    return SetTime(hour, minute, second);
}

bool CGoTime::Parse(const char* text) { return Parse(text, GoGetLocaleData().timePicture.c_str()); }
