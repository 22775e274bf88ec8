/*
 * Shrinks a byte count by whole factors of 1024, truncating (10239 bytes gives "9 KB"), until it
 * has four digits or reaches GB.
 */
#include "ZiVir/rtl/text/GoFormatByteSize.h"

std::wstring& FormatByteSize(std::wstring& out, std::int64_t bytes)
{
    static constexpr const wchar_t* kUnits[] = {L"B", L"KB", L"MB", L"GB"};
    constexpr std::size_t kLastUnit = 3;
    std::size_t unit = 0;
    std::int64_t value = bytes;
    while (value > 9999 && unit < kLastUnit) {
        value >>= 10;
        ++unit;
    }
    out = std::to_wstring(value);
    if (value != 0) {
        out += L' ';
        out += kUnits[unit];
    }
    return out;
}
