/*
 * Formats printf-style text for both character widths in one pass over the format. Format splits
 * each directive into flags, width, precision, a size prefix and a conversion letter, then
 * rebuilds a narrow single-item format from them. Numbers are handed to snprintf through
 * FormatNumber. Strings and characters are converted by ToOutput and padded here. FormatV hands
 * Format a copy of the caller's va_list, so the caller's list is not consumed.
 */
#include "ZiVir/rtl/text/GoFormat.h"

#include "ZiVir/rtl/text/GoCharClass.h"
#include "platform/TextConv.h"

#include <cstdint>
#include <cstdio>
#include <cwchar>

namespace go_detail {
namespace {

// Each byte becomes one character, so this is correct only for ASCII text such as digits or
// "(null)".
template <typename Ch>
std::basic_string<Ch> FromAscii(const std::string& ascii)
{
    return std::basic_string<Ch>(ascii.begin(), ascii.end());
}

// Text of the other width, in the output's width.
std::string ToOutput(const wchar_t* s, std::string*) { return vmplat::WideToUtf8(s); }
// The null pointer argument only selects the overload by the output string's type; the same-width
// overloads copy the text unchanged.
std::wstring ToOutput(const char* s, std::wstring*) { return vmplat::Utf8ToWide(s); }
std::string ToOutput(const char* s, std::string*) { return s; }
std::wstring ToOutput(const wchar_t* s, std::wstring*) { return s; }

// One numeric conversion through the C library, which formats numbers the same
// in every locale this library runs in (it never changes the process locale).
template <typename T>
std::string FormatNumber(const std::string& itemFormat, T value)
{
    // With a null buffer and size 0, snprintf only counts the characters the item needs; a
    // negative count gives an empty item.
    const int n = std::snprintf(nullptr, 0, itemFormat.c_str(), value);
    if (n < 0) return {};
    // One extra byte for the terminator snprintf writes; the resize below drops it. For example,
    // "%5d" with 42 gives n = 5, a 6-byte buffer, then "   42".
    std::string out(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), itemFormat.c_str(), value);
    out.resize(static_cast<size_t>(n));
    return out;
}

// The length prefix of a directive; Z stands for "I" or "z", and BigL for "L".
enum class Size { None, H, HH, L, LL, BigL, Z, J, T };

template <typename Ch>
std::basic_string<Ch> Format(const Ch* format, va_list args, bool wideFormat)
{
    using Str = std::basic_string<Ch>;
    Str out;
    if (!format) return out;

    const Ch* p = format;
    while (*p) {
        if (*p != Ch('%')) {
            out.push_back(*p++);
            continue;
        }
        // "%%" writes a single '%' and takes no argument.
        ++p;
        if (*p == Ch('%')) {
            out.push_back(*p++);
            continue;
        }

        // Flags are kept as narrow characters because the rebuilt item format is always narrow.
        std::string flags;
        while (*p == Ch('#') || *p == Ch('-') || *p == Ch('+') || *p == Ch('0') || *p == Ch(' '))
            flags.push_back(static_cast<char>(*p++));
        int width = 0;
        // A '*' width comes from the arguments; a negative one means left-justify with the
        // absolute width, as in printf.
        if (*p == Ch('*')) {
            width = va_arg(args, int);
            if (width < 0) {
                flags.push_back('-');
                width = -width;
            }
            ++p;
        } else {
            while (GoIsDigit(*p)) width = width * 10 + (*p++ - Ch('0'));
        }
        // A precision of -1 means none was given, and a lone "." means 0. A negative '*' precision
        // is later left out of the item format, as if none were given.
        int precision = -1;
        if (*p == Ch('.')) {
            ++p;
            precision = 0;
            if (*p == Ch('*')) {
                precision = va_arg(args, int);
                ++p;
            } else
                while (GoIsDigit(*p)) precision = precision * 10 + (*p++ - Ch('0'));
        }

        Size size = Size::None;
        // Prefixes may stack, and the last one wins, except that "h" and "l" double to HH and LL.
        // "I64" and "I32" are tested before a lone "I", so "%I64d" becomes LL. "I32" resets to a
        // plain int, and "F" and "N" are skipped.
        for (bool more = true; more && *p;) {
            if (p[0] == Ch('I') && p[1] == Ch('6') && p[2] == Ch('4')) {
                size = Size::LL;
                p += 3;
            } else if (p[0] == Ch('I') && p[1] == Ch('3') && p[2] == Ch('2')) {
                size = Size::None;
                p += 3;
            } else if (*p == Ch('I') || *p == Ch('z')) {
                size = Size::Z;
                ++p;
            } else if (*p == Ch('h')) {
                size = size == Size::H ? Size::HH : Size::H;
                ++p;
            } else if (*p == Ch('l')) {
                size = size == Size::L ? Size::LL : Size::L;
                ++p;
            } else if (*p == Ch('w')) {
                size = Size::L;
                ++p;
            } else if (*p == Ch('L')) {
                size = Size::BigL;
                ++p;
            } else if (*p == Ch('q')) {
                size = Size::LL;
                ++p;
            } else if (*p == Ch('j')) {
                size = Size::J;
                ++p;
            } else if (*p == Ch('t')) {
                size = Size::T;
                ++p;
            } else if (*p == Ch('F') || *p == Ch('N')) {
                ++p;
            } else more = false;
        }
        // When the format ends inside a directive, the partial directive is dropped and the output
        // ends there.
        if (!*p) break;
        const Ch conv = *p++;

        // The length letters and the conversion letter are appended in each case below.
        std::string itemFormat = "%" + flags;
        if (width > 0) itemFormat += std::to_string(width);
        if (precision >= 0) itemFormat += "." + std::to_string(precision);

        switch (conv) {
        case Ch('s'):
        case Ch('S'):
        case Ch('c'):
        case Ch('C'): {
            // For example, in a wide format "%s" takes a wide string and "%S" a narrow one; "%hS"
            // always takes a narrow one.
            const bool upper = conv == Ch('S') || conv == Ch('C');
            bool wideArg = upper ? !wideFormat : wideFormat;
            if (size == Size::H || size == Size::HH) wideArg = false;
            if (size == Size::L) wideArg = true;
            const bool isString = conv == Ch('s') || conv == Ch('S');

            Str item;
            if (isString) {
                if (wideArg) {
                    const wchar_t* s = va_arg(args, const wchar_t*);
                    item = s ? ToOutput(s, static_cast<Str*>(nullptr)) : FromAscii<Ch>("(null)");
                } else {
                    const char* s = va_arg(args, const char*);
                    item = s ? ToOutput(s, static_cast<Str*>(nullptr)) : FromAscii<Ch>("(null)");
                }
                // Precision truncates after conversion and is counted in output characters.
                if (precision >= 0 && item.size() > static_cast<size_t>(precision))
                    item.resize(static_cast<size_t>(precision));
            } else {
                // A narrow character arrives promoted to int and is read through unsigned char; a
                // wide one arrives as wint_t.
                const wchar_t c = wideArg ? static_cast<wchar_t>(va_arg(args, wint_t))
                                          : static_cast<wchar_t>(static_cast<unsigned char>(va_arg(args, int)));
                // A NUL character is stored directly, because ToOutput takes a C string and would
                // stop at it.
                if (c == 0) {
                    item.assign(1, Ch(0));
                } else if (wideArg) {
                    const wchar_t one[2] = {c, 0};
                    item = ToOutput(one, static_cast<Str*>(nullptr));
                } else {
                    const char one[2] = {static_cast<char>(c), 0};
                    item = ToOutput(one, static_cast<Str*>(nullptr));
                }
            }
            // Only spaces pad strings and characters, so the '0' flag has no effect here; "-" pads
            // on the right.
            if (item.size() < static_cast<size_t>(width)) {
                const Str pad(static_cast<size_t>(width) - item.size(), Ch(' '));
                item = flags.find('-') != std::string::npos ? item + pad : pad + item;
            }
            out += item;
            break;
        }
        case Ch('d'):
        case Ch('i'): {
            std::string text;
            switch (size) {
            // "I64", "ll" and "q" reach LL. A plain "l" stays in the default case as an int, the
            // 32-bit reading used on Windows. "z", "I" and "t" all read a ptrdiff_t.
            case Size::LL: text = FormatNumber(itemFormat + "lld", va_arg(args, long long)); break;
            case Size::Z:
            case Size::T: text = FormatNumber(itemFormat + "td", va_arg(args, std::ptrdiff_t)); break;
            case Size::J: text = FormatNumber(itemFormat + "jd", va_arg(args, std::intmax_t)); break;
            // The value is truncated after int promotion, so 70000 with "%hd" prints 4464.
            case Size::H: text = FormatNumber(itemFormat + "d", static_cast<short>(va_arg(args, int))); break;
            case Size::HH: text = FormatNumber(itemFormat + "d", static_cast<signed char>(va_arg(args, int))); break;
            default: text = FormatNumber(itemFormat + "d", va_arg(args, int)); break;
            }
            out += FromAscii<Ch>(text);
            break;
        }
        case Ch('o'):
        case Ch('u'):
        case Ch('x'):
        case Ch('X'): {
            const char c = static_cast<char>(conv);
            std::string text;
            switch (size) {
            // The unsigned conversions read their arguments the same way, with the conversion
            // letter appended after the length letters.
            case Size::LL: text = FormatNumber(itemFormat + "ll" + c, va_arg(args, unsigned long long)); break;
            case Size::Z:
            case Size::T: text = FormatNumber(itemFormat + "z" + c, va_arg(args, size_t)); break;
            case Size::J: text = FormatNumber(itemFormat + "j" + c, va_arg(args, std::uintmax_t)); break;
            case Size::H:
                text = FormatNumber(itemFormat + c, static_cast<unsigned short>(va_arg(args, unsigned)));
                break;
            case Size::HH:
                text = FormatNumber(itemFormat + c, static_cast<unsigned char>(va_arg(args, unsigned)));
                break;
            default: text = FormatNumber(itemFormat + c, va_arg(args, unsigned)); break;
            }
            out += FromAscii<Ch>(text);
            break;
        }
        case Ch('e'):
        case Ch('E'):
        case Ch('f'):
        case Ch('F'):
        case Ch('g'):
        case Ch('G'):
        case Ch('a'):
        case Ch('A'): {
            const char c = static_cast<char>(conv);
            // Only "L" selects long double; a float argument arrives promoted to double.
            std::string text = size == Size::BigL ? FormatNumber(itemFormat + "L" + c, va_arg(args, long double))
                                                  : FormatNumber(itemFormat + c, va_arg(args, double));
            out += FromAscii<Ch>(text);
            break;
        }
        case Ch('p'): out += FromAscii<Ch>(FormatNumber(itemFormat + "p", va_arg(args, void*))); break;
        // The count is taken in output characters, so in a wide result it counts wchar_t units.
        case Ch('n'): {
            // Stores the count of characters written so far, as printf does.
            int* target = va_arg(args, int*);
            if (target) *target = static_cast<int>(out.size());
            break;
        }
        // For example, "%5y" writes just "y": the flags and width collected for it are dropped.
        default:
            // An unknown conversion is written as it stands and takes no argument.
            out.push_back(conv);
            break;
        }
    }
    return out;
}

}  // namespace

// Format reads from its own copy, and false makes "%s" take narrow strings.
std::string FormatV(const char* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    std::string out = Format<char>(format, copy, false);
    va_end(copy);
    return out;
}

// true makes "%s" take wide strings in a wide format.
std::wstring FormatV(const wchar_t* format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    std::wstring out = Format<wchar_t>(format, copy, true);
    va_end(copy);
    return out;
}

}  // namespace go_detail
