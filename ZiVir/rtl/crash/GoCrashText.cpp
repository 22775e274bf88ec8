/*
 * Formats and parses the crash report's numbers in caller buffers without allocating: addresses as
 * sixteen hexadecimal digits, signed decimals, and the reverse parse used by the XML address
 * reader.
 */
#include "ZiVir/rtl/crash/GoCrashText.h"

#include "ZiVir/rtl/text/GoCharClass.h"

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

}  // namespace

int GoCrashFormatAddress(char* out, ULONGLONG value)
{
    // Fills from the right, one nibble per digit, so leading zeros stay: 0x1A gives
    // 000000000000001A.
    for (int i = 15; i >= 0; --i) {
        out[i] = kHexDigits[value & 0xF];
        value >>= 4;
    }
    out[16] = '\0';
    return 16;
}

int GoCrashFormatDecimal(char* out, LONGLONG value)
{
    // The magnitude as unsigned, so the smallest value has one too.
    ULONGLONG magnitude = value < 0 ? 0 - static_cast<ULONGLONG>(value) : static_cast<ULONGLONG>(value);
    // Digits come out least significant first and are then copied back in reverse: -305 puts 5, 0,
    // 3 in reversed, then out gets "-305" and the length is 4.
    char reversed[kGoCrashDecimalTextSize];
    int count = 0;
    do {
        reversed[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    int length = 0;
    if (value < 0) out[length++] = '-';
    while (count > 0) out[length++] = reversed[--count];
    out[length] = '\0';
    return length;
}

bool GoCrashParseAddress(const char* text, ULONGLONG* value)
{
    *value = 0;
    if (text == nullptr) return false;
    while (*text == ' ' || *text == '\t') ++text;
    ULONGLONG read = 0;
    bool any = false;
    // Stops at the first character GoHexDigitValue rejects, so "1Fz" reads 0x1F; each shift drops
    // the top nibble, which keeps the low 64 bits of a longer run.
    for (int digit; (digit = GoHexDigitValue(*text)) >= 0; ++text) {
        read = (read << 4) | static_cast<ULONGLONG>(digit);
        any = true;
    }
    if (any) *value = read;
    return any;
}

bool GoXmlWriteAddress64(CGoXmlTag* tag, const char* name, ULONGLONG value)
{
    CGoXmlTag* element = nullptr;
    if (tag == nullptr) return false;
    // A null or empty name writes the text into the given tag itself instead of a new child.
    if (name != nullptr && *name != '\0') {
        element = tag->AddChild(name);
        if (element == nullptr) return false;
    } else {
        element = tag;
    }
    char text[kGoCrashHexTextSize];
    element->Text().Assign(text, GoCrashFormatAddress(text, value));
    return true;
}

bool GoXmlReadAddress64(CGoXmlTag* tag, const char* name, ULONGLONG* value, ULONGLONG defaultValue)
{
    *value = defaultValue;
    CGoXmlTag* element = nullptr;
    if (tag == nullptr || !GoXmlFindTag(tag, name, &element) || element == nullptr) return false;
    ULONGLONG read = 0;
    // A found element whose text has no digits still returns true, with the default kept.
    if (GoCrashParseAddress(element->Text().c_str(), &read)) *value = read;
    return true;
}
