/*
 * Maps a POSIX locale name to a Windows language id. The codeset and modifier are cut off, and the
 * rest splits at the first underscore into language and territory. A table lookup then finds the
 * exact row or the language's default row. GetUserDefaultLangID feeds it the first locale variable
 * that is set.
 */
#include "platform/UserDefaultLanguage.h"

#include <algorithm>
#include <cstdlib>
#include <iterator>

namespace {

constexpr LANGID kEnglishUnitedStates = 0x409;

struct LocaleLanguage {
    std::string_view language;   // ISO 639 code
    std::string_view territory;  // ISO 3166 code; empty: the language's default
    LANGID id;
};

// The language's default row comes first, then its territories.
constexpr LocaleLanguage kLanguages[] = {
    {"ar", "", 0x401},    {"bg", "", 0x402},    {"ca", "", 0x403},    {"zh", "", 0x804},    {"zh", "TW", 0x404},
    {"zh", "HK", 0xC04},  {"zh", "SG", 0x1004}, {"zh", "MO", 0x1404}, {"cs", "", 0x405},    {"da", "", 0x406},
    {"de", "", 0x407},    {"de", "CH", 0x807},  {"de", "AT", 0xC07},  {"de", "LU", 0x1007}, {"de", "LI", 0x1407},
    {"el", "", 0x408},    {"en", "", 0x409},    {"en", "GB", 0x809},  {"en", "AU", 0xC09},  {"en", "CA", 0x1009},
    {"en", "NZ", 0x1409}, {"en", "IE", 0x1809}, {"en", "ZA", 0x1C09}, {"en", "IN", 0x4009}, {"es", "", 0xC0A},
    {"es", "MX", 0x80A},  {"es", "AR", 0x2C0A}, {"es", "CO", 0x240A}, {"es", "CL", 0x340A}, {"es", "US", 0x540A},
    {"fi", "", 0x40B},    {"fr", "", 0x40C},    {"fr", "BE", 0x80C},  {"fr", "CA", 0xC0C},  {"fr", "CH", 0x100C},
    {"fr", "LU", 0x140C}, {"he", "", 0x40D},    {"hu", "", 0x40E},    {"is", "", 0x40F},    {"it", "", 0x410},
    {"it", "CH", 0x810},  {"ja", "", 0x411},    {"ko", "", 0x412},    {"nl", "", 0x413},    {"nl", "BE", 0x813},
    {"nb", "", 0x414},    {"no", "", 0x414},    {"nn", "", 0x814},    {"pl", "", 0x415},    {"pt", "", 0x416},
    {"pt", "PT", 0x816},  {"ro", "", 0x418},    {"ru", "", 0x419},    {"hr", "", 0x41A},    {"sk", "", 0x41B},
    {"sq", "", 0x41C},    {"sv", "", 0x41D},    {"sv", "FI", 0x81D},  {"th", "", 0x41E},    {"tr", "", 0x41F},
    {"id", "", 0x421},    {"uk", "", 0x422},    {"be", "", 0x423},    {"sl", "", 0x424},    {"et", "", 0x425},
    {"lv", "", 0x426},    {"lt", "", 0x427},    {"vi", "", 0x42A},
};

}  // namespace

LANGID LangIdFromLocaleName(std::string_view locale)
{
    // Cutting at the first '.' or '@' drops the codeset and modifier: "de_AT.UTF-8@euro" becomes
    // "de_AT".
    locale = locale.substr(0, locale.find_first_of(".@"));
    const std::size_t underscore = locale.find('_');
    const std::string_view language = locale.substr(0, underscore);
    // Without an underscore the territory is empty, which matches only a default row.
    const std::string_view territory =
        underscore == std::string_view::npos ? std::string_view() : locale.substr(underscore + 1);
    // The first row found for a language is its default row, because the table lists that row
    // first. "C" and "POSIX" match no row and give 0x409.
    const auto* fallback = std::find_if(std::begin(kLanguages), std::end(kLanguages),
                                        [&](const LocaleLanguage& row) { return row.language == language; });
    if (fallback == std::end(kLanguages)) return kEnglishUnitedStates;
    // The search runs from the default row on. An unknown territory such as "fr_XX" finds no row
    // and falls back to 0x40C, while "fr_CA" gives 0xC0C.
    const auto* exact = std::find_if(fallback, std::end(kLanguages), [&](const LocaleLanguage& row) {
        return row.language == language && row.territory == territory;
    });
    return exact != std::end(kLanguages) ? exact->id : fallback->id;
}

LANGID GetUserDefaultLangID()
{
    // LC_ALL overrides LC_MESSAGES, which overrides LANG; an empty value counts as unset and the
    // search moves on.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return LangIdFromLocaleName(value);
    }
    return kEnglishUnitedStates;
}
