/*
 * Writes integers and doubles with the lconv separators, and reads decimal text. The grouped
 * writers split off the sign and then group the integer digits with AppendGrouped. The strto-style
 * readers share ScanDecimal, which uses from_chars after white space and a sign; Clamped and the
 * unsigned readers then apply the limits. GoStrToDouble uses IsTooLarge to choose between HUGE_VAL
 * and 0 on overflow. GoParseInteger and GoParseDouble first gather the relevant characters from
 * anywhere in the text.
 */
#include "ZiVir/rtl/text/GoNumberText.h"

#include "ZiVir/rtl/text/GoCharClass.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

// The first character of a record's text, or 0 for a missing or empty text.
char FirstChar(const char* text) { return text ? text[0] : '\0'; }

// Puts the separator between groups of three digits counted from the right.
void AppendGrouped(std::string& text, std::string_view digits, char separator)
{
    // A missing or empty thousands_sep leaves the digits ungrouped.
    if (separator == '\0') {
        text += digits;
        return;
    }
    for (size_t i = 0; i < digits.size(); ++i) {
        // For "1234567" (7 digits), separators go before indices 1 and 4, giving "1,234,567".
        if (i > 0 && (digits.size() - i) % 3 == 0) text += separator;
        text += digits[i];
    }
}

// An optional sign and the decimal digits after white space; overflow is
// true when the digits exceed 64 bits.
struct DecimalScan {
    bool negative = false;
    ULONGLONG magnitude = 0;
    bool overflow = false;
};

DecimalScan ScanDecimal(const char* text)
{
    DecimalScan scan;
    if (!text) return scan;
    const char* p = GoSkipCSpace(text);
    if (*p == '+' || *p == '-') {
        scan.negative = *p == '-';
        ++p;
    }
    // from_chars takes neither white space nor a sign, so both are handled above. No digits at all
    // gives a magnitude of 0.
    const auto [end, error] = std::from_chars(p, p + std::strlen(p), scan.magnitude, 10);
    (void)end;
    if (error == std::errc::result_out_of_range) scan.overflow = true;
    else if (error != std::errc()) scan.magnitude = 0;
    return scan;
}

// The scanned number held at the limits of a signed type, as strtol holds it.
template <typename Signed>
Signed Clamped(const DecimalScan& scan)
{
    using Limits = std::numeric_limits<Signed>;
    // The negative limit is one larger than the positive one, so "-2147483648" for a 32-bit type
    // equals the limit and gives min.
    const ULONGLONG limit = static_cast<ULONGLONG>(Limits::max()) + 1;
    if (scan.overflow || scan.magnitude >= limit) return scan.negative ? Limits::min() : Limits::max();
    const Signed value = static_cast<Signed>(scan.magnitude);
    // Here the magnitude is below the limit, so a positive value fits and its negation fits too.
    return scan.negative ? -value : value;
}

// Whether a decimal number that from_chars found out of range is too large
// (rather than too small) for a double: the power of ten of its first
// significant digit is positive.
bool IsTooLarge(std::string_view number)
{
    // The result is the decimal exponent of the first significant digit plus one. "12.5e3" gives 2
    // + 3 = 5, too large. "0.001e-400" gives -2 - 400, too small.
    long long power = 0;
    size_t i = 0;
    bool seenSignificant = false;
    for (; i < number.size() && GoIsDigit(number[i]); ++i) {
        if (number[i] != '0') seenSignificant = true;
        if (seenSignificant) ++power;
    }
    if (i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && GoIsDigit(number[i]); ++i) {
            if (seenSignificant) continue;
            if (number[i] != '0') seenSignificant = true;
            else --power;
        }
    }
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        long long exponent = 0;
        const char* first = number.data() + i + 1;
        if (first < number.data() + number.size() && *first == '+') ++first;
        const auto [end, error] = std::from_chars(first, number.data() + number.size(), exponent);
        (void)end;
        // An exponent too large even for long long is held at ±1000000, a size that keeps the sign
        // of the sum.
        if (error == std::errc::result_out_of_range) exponent = first[0] == '-' ? -1000000 : 1000000;
        power += std::clamp(exponent, -1000000LL, 1000000LL);
    }
    return power > 0;
}

}  // namespace

void GoFormatInteger(LONG value, std::string& text, bool showZero, bool grouping, const std::lconv& locale)
{
    text.clear();
    // Zero with showZero false gives empty text.
    if (value == 0 && !showZero) return;
    std::array<char, 16> digits{};
    const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value);
    (void)error;
    std::string_view written(digits.data(), static_cast<size_t>(end - digits.data()));
    if (!grouping) {
        text = written;
        return;
    }
    // The sign is written first, so no separator is placed after '-'.
    if (written.front() == '-') {
        text += '-';
        written.remove_prefix(1);
    }
    AppendGrouped(text, written, FirstChar(locale.thousands_sep));
}

void GoFormatDouble(double value, std::string& text, int decimals, bool showZero, bool grouping,
                    const std::lconv& locale)
{
    text.clear();
    // Any magnitude below 1e-20 counts as zero.
    if (std::fabs(value) < 1e-20) {
        if (showZero) text = "0";
        return;
    }
    // Room for 309 integer digits, the point, 340 decimals and the sign.
    constexpr int kMaxDecimals = 340;
    // More decimals than the buffer holds are capped, and negative counts become 0.
    decimals = std::clamp(decimals, 0, kMaxDecimals);
    std::array<char, 700> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    (void)error;
    std::string_view written(buffer.data(), static_cast<size_t>(end - buffer.data()));
    // Infinity and NaN keep the text to_chars gives them, with no grouping.
    if (!std::isfinite(value)) {
        text = written;
        return;
    }
    if (written.front() == '-') {
        text += '-';
        written.remove_prefix(1);
    }
    const size_t point = written.find('.');
    const std::string_view integer = written.substr(0, point);
    if (grouping) AppendGrouped(text, integer, FirstChar(locale.thousands_sep));
    else text += integer;
    if (point != std::string_view::npos) {
        const char decimalPoint = FirstChar(locale.decimal_point);
        // An empty decimal_point falls back to '.'.
        text += decimalPoint != '\0' ? decimalPoint : '.';
        text += written.substr(point + 1);
    }
}

int GoParseInteger(const char* text)
{
    if (!text) return 0;
    constexpr long long kMax = std::numeric_limits<int>::max();
    long long value = 0;
    bool negative = false;
    // Digits are gathered from anywhere, so "12a3" gives 123. A '-' counts only while the value is
    // still 0, so "5-3" gives 53 and "-0-7" gives -7.
    for (const char* p = text; *p; ++p) {
        if (*p >= '0' && *p <= '9') {
            // Saturating at max + 1 prevents overflow and lets a negative number reach INT_MIN.
            value = std::min(value * 10 + (*p - '0'), kMax + 1);
        } else if (*p == '-' && value == 0) {
            negative = true;
        }
    }
    if (negative) return static_cast<int>(-value);
    return static_cast<int>(std::min(value, kMax));
}

double GoParseDouble(const char* text)
{
    if (!text) return 0.0;
    std::string kept;
    // Other characters are dropped, so "1,234.5" reads as 1234.5.
    for (const char* p = text; *p; ++p) {
        if ((*p >= '0' && *p <= '9') || *p == '+' || *p == '-' || *p == '.') kept += *p;
    }
    return GoStrToDouble(kept.c_str());
}

LONG GoStrToLong(const char* text) { return Clamped<LONG>(ScanDecimal(text)); }

DWORD GoStrToULong(const char* text)
{
    const DecimalScan scan = ScanDecimal(text);
    // A magnitude above 32 bits saturates as strtoul does, and "-1" becomes 0xFFFFFFFF.
    if (scan.overflow || scan.magnitude > 0xFFFFFFFFULL) return 0xFFFFFFFFu;
    const DWORD magnitude = static_cast<DWORD>(scan.magnitude);
    return scan.negative ? 0u - magnitude : magnitude;  // strtoul negates in the unsigned type
}

LONGLONG GoStrToInt64(const char* text) { return Clamped<LONGLONG>(ScanDecimal(text)); }

ULONGLONG GoStrToUInt64(const char* text)
{
    const DecimalScan scan = ScanDecimal(text);
    // A negative value wraps, so "-1" gives the maximum value.
    if (scan.overflow) return std::numeric_limits<ULONGLONG>::max();
    return scan.negative ? 0ULL - scan.magnitude : scan.magnitude;
}

double GoStrToDouble(const char* text)
{
    if (!text) return 0.0;
    const char* p = GoSkipCSpace(text);
    bool negative = false;
    if (*p == '+' || *p == '-') {
        negative = *p == '-';
        ++p;
    }
    // from_chars takes no sign of its own: a second sign is no number.
    if (*p == '+' || *p == '-') return 0.0;
    double value = 0.0;
    const char* end = p + std::strlen(p);
    // The general format takes fixed and exponent forms, and from_chars also reads inf and nan;
    // reading stops at the first character that does not fit.
    const auto [last, error] = std::from_chars(p, end, value, std::chars_format::general);
    if (error == std::errc::result_out_of_range) {
        // "1e999" gives HUGE_VAL and "1e-999" gives 0, each with the sign applied below.
        value = IsTooLarge(std::string_view(p, static_cast<size_t>(last - p))) ? HUGE_VAL : 0.0;
    } else if (error != std::errc()) {
        // Text with no number, such as "abc", gives 0.
        return 0.0;
    }
    return negative ? -value : value;
}
