// Numbers to text and back. The digits are always those of the C locale,
// whatever locale the process runs in; only the separators that a caller
// passes in a locale record are put in.
#pragma once

#include "platform/WinTypes.h"

#include <clocale>
#include <string>

// Empty text for 0 unless showZero. With grouping, the first character of the
// record's thousands separator goes between groups of three digits (no
// grouping when the record has no separator).
void GoFormatInteger(LONG value, std::string& text, bool showZero, bool grouping, const std::lconv& locale);

// The value rounded to the given number of decimals (0..340), with the first
// character of the record's decimal point ("." when it has none) and, with
// grouping, its thousands separator. A value below 1e-20 in size is "0", or
// the empty text unless showZero.
void GoFormatDouble(double value, std::string& text, int decimals, bool showZero, bool grouping,
                    const std::lconv& locale);

// Takes the decimal digits of the text in order and skips every other
// character; a "-" seen while the value is still 0 makes the result negative
// (1,234 gives 1234, a-3 gives -3, 5- gives 5). Stops growing at the limits of
// a 32-bit integer. 0 for a null text.
int GoParseInteger(const char* text);

// Keeps the digits, "+", "-" and "." of the text in order and reads them as
// GoStrToDouble does. 0 for a null text.
double GoParseDouble(const char* text);

// The C library's conversions with their C-locale behaviour, whatever the
// process locale: leading white space, an optional sign, then as much as
// forms a number; 0 when nothing does. Out-of-range values are held at the
// limits (GoStrToULong: 0xFFFFFFFF, GoStrToDouble: infinity, or 0 for an
// underflow). A null text gives 0.
LONG GoStrToLong(const char* text);         // strtol, base 10, 32 bits
DWORD GoStrToULong(const char* text);       // strtoul, base 10, 32 bits
LONGLONG GoStrToInt64(const char* text);    // strtoll, base 10
ULONGLONG GoStrToUInt64(const char* text);  // strtoull, base 10
double GoStrToDouble(const char* text);     // strtod
