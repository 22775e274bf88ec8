// printf-style formatting with the Windows conversions, for both widths.
// "%s" is a string of the format's own width, "%S" one of the other width
// ("h" forces narrow, "l"/"w" wide; likewise "%c"/"%C"); "I64" marks a 64-bit
// integer and "l" on an integer a 32-bit one, as on Windows. String arguments
// are converted between UTF-8 and UTF-32 here rather than by the C library,
// whose conversions depend on the process locale. The result is measured
// exactly: nothing is written beyond what it needs.
#pragma once

#include <cstdarg>
#include <string>

namespace go_detail {

std::string FormatV(const char* format, va_list args);
std::wstring FormatV(const wchar_t* format, va_list args);

}  // namespace go_detail
