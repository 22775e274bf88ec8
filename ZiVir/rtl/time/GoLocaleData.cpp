/*
 * Builds the date and time conventions of an LC_TIME locale by querying a locale object made with
 * newlocale through nl_langinfo_l, so the process locale is untouched. The locale's strftime
 * formats for time and short date are rewritten into Windows-style pictures by
 * GoPictureFromStrftime, which maps each conversion through PictureOf and keeps literal
 * characters. GoGetLocaleData builds the environment's data once and hands the same object to all
 * later callers.
 */
#include "ZiVir/rtl/time/GoLocaleData.h"

#include <langinfo.h>
#include <locale.h>

namespace {

// The picture for one strftime conversion, or null when it has none.
const char* PictureOf(char conversion)
{
    switch (conversion) {
    case 'H': return "HH";
    case 'k': return "H";
    case 'I': return "hh";
    case 'l': return "h";
    case 'M': return "mm";
    case 'S': return "ss";
    case 'p':
    case 'P': return "tt";
    case 'd': return "dd";
    case 'e': return "d";
    case 'm': return "MM";
    case 'y': return "yy";
    case 'Y': return "yyyy";
    case 'b':
    case 'h': return "MMM";
    case 'B': return "MMMM";
    case 'a': return "ddd";
    case 'A': return "dddd";
    case 'T': return "HH:mm:ss";
    case 'R': return "HH:mm";
    case 'r': return "hh:mm:ss tt";
    case 'D': return "MM/dd/yy";
    case 'F': return "yyyy-MM-dd";
    // "%%" gives a literal percent sign in the picture.
    case '%': return "%";
    // Conversions such as %Z or %c have no picture and are left out of the result.
    default: return nullptr;
    }
}

}  // namespace

std::string GoPictureFromStrftime(const char* format)
{
    std::string picture;
    if (!format) return picture;
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            picture += *p;
            continue;
        }
        // Flags, width and the E and O modifiers change nothing here.
        ++p;
        // Flags and modifiers are skipped without effect: "%-d" still gives "dd" and "%OH" gives
        // "HH".
        while (*p == '_' || *p == '-' || *p == '0' || *p == '^' || *p == '#' || (*p >= '1' && *p <= '9') || *p == 'E' ||
               *p == 'O') {
            ++p;
        }
        // A lone '%' at the end stops the walk here; otherwise the loop's increment would step
        // past the terminator.
        if (!*p) break;
        if (const char* piece = PictureOf(*p)) picture += piece;
    }
    return picture;
}

GoLocaleData GoLocaleData::FromLocale(const char* name)
{
    // Passing a null base locale makes newlocale create a fresh object; "" picks the LC_TIME
    // setting from the environment.
    locale_t locale = newlocale(LC_TIME_MASK, name ? name : "", static_cast<locale_t>(nullptr));
    if (!locale) locale = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(nullptr));
    auto item = [locale](nl_item what) {
        // When even the C locale could not be made, every item reads as an empty string.
        const char* text = locale ? nl_langinfo_l(what, locale) : nullptr;
        return std::string(text ? text : "");
    };

    GoLocaleData data;
    data.timePicture = GoPictureFromStrftime(item(T_FMT).c_str());
    data.amDesignator = item(AM_STR);
    data.pmDesignator = item(PM_STR);
    data.shortDatePicture = GoPictureFromStrftime(item(D_FMT).c_str());
    // The system counts days from Sunday, the data from Monday.
    constexpr nl_item kDays[7] = {DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7, DAY_1};
    constexpr nl_item kAbbreviatedDays[7] = {ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7, ABDAY_1};
    for (size_t i = 0; i < 7; ++i) {
        data.dayNames[i] = item(kDays[i]);
        data.dayAbbreviations[i] = item(kAbbreviatedDays[i]);
    }
    for (size_t i = 0; i < 12; ++i) {
        // The twelve month items are read by stepping on from MON_1 and ABMON_1.
        data.monthNames[i] = item(static_cast<nl_item>(MON_1 + i));
        data.monthAbbreviations[i] = item(static_cast<nl_item>(ABMON_1 + i));
    }
    // Every item was already copied into a std::string, so freeing the locale, which owns the
    // strings nl_langinfo_l returns, leaves the data intact.
    if (locale) freelocale(locale);
    return data;
}

const GoLocaleData& GoGetLocaleData()
{
    // A function-local static, so it is built once, on first call, with C++ guaranteeing a single
    // initialisation across threads.
    static const GoLocaleData data = GoLocaleData::FromLocale("");
    return data;
}
