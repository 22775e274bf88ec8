/*
 * Converts bytes to upper-case hexadecimal text through a digit table, and text back to bytes
 * through DigitValue. HexStringToBinary reads the text two characters at a time. Both functions
 * report failure through SetLastError and a false result.
 */
#include "ZiVir/rtl/text/GoHexString.h"

#include "platform/WinError.h"

namespace {

// Any value outside 0-15 marks a non-digit; 16 is the first such value.
constexpr unsigned kNotADigit = 16;

unsigned DigitValue(char c)
{
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
    if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
    // Lower-case 'a'-'f' also fall here, so such text is rejected.
    return kNotADigit;
}

}  // namespace

bool BinaryToHexString(std::string& text, const BYTE* data, unsigned length)
{
    if (!data || length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string result;
    // The text is replaced only after all bytes are written.
    result.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned i = 0; i < length; ++i) {
        result += kDigits[data[i] >> 4];
        result += kDigits[data[i] & 0x0F];
    }
    text = std::move(result);
    return true;
}

bool HexStringToBinary(const char* text, BYTE* buffer, unsigned* length)
{
    if (!text || !buffer || !length || *length == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const unsigned capacity = *length;
    *length = 0;
    // A full buffer ends the loop with success even if text remains: capacity 2 with "0A0B0C"
    // gives 0x0A, 0x0B and true.
    while (*length < capacity && *text != '\0') {
        // The odd count is checked before text[1] is read as a digit, so reading never passes the
        // terminator.
        if (text[1] == '\0') {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        const unsigned high = DigitValue(text[0]);
        const unsigned low = DigitValue(text[1]);
        if (high == kNotADigit || low == kNotADigit) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        buffer[(*length)++] = static_cast<BYTE>(high * 16 + low);
        text += 2;
    }
    return true;
}
