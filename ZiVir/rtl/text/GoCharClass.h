// Character classes of the C locale for the readers of numbers and
// hexadecimal texts; safe in a signal handler (no locale, no allocation).
#pragma once

// '0'-'9' of any character type.
template <typename Ch>
constexpr bool GoIsDigit(Ch c)
{
    return c >= Ch('0') && c <= Ch('9');
}

// The white space isspace takes in the C locale: blank, \t, \n, \v, \f, \r.
constexpr bool GoIsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text past its leading white space.
inline const char* GoSkipCSpace(const char* text)
{
    while (GoIsCSpace(*text)) ++text;
    return text;
}

// The value of a hexadecimal digit of either case, or -1 for any other
// character.
constexpr int GoHexDigitValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}
