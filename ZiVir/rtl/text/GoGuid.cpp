/*
 * Writes and reads the braced GUID text. PutHex emits fixed-width upper-case digits, most
 * significant first, and GoGuidToString lays out the fields and hyphens with it. Parse consumes
 * the text in one pass through Expect and ReadHex and stops at the first mismatch. GoStringToGuid
 * gives the caller either the parsed GUID or an all-zero one.
 */
#include "ZiVir/rtl/text/GoGuid.h"

#include "ZiVir/rtl/text/GoCharClass.h"

#include <cstring>

namespace {

constexpr char kDigits[] = "0123456789ABCDEF";

char* PutHex(char* out, unsigned long long value, int digits)
{
    // For example, Data2 = 0x1A with 4 digits writes "001A".
    for (int i = digits - 1; i >= 0; --i) *out++ = kDigits[(value >> (4 * i)) & 0xF];
    return out;
}

// Reads count hexadecimal digits; false at the first other character (the
// terminator included, so nothing past it is read).
bool ReadHex(const char*& text, int count, unsigned long long& value)
{
    value = 0;
    for (int i = 0; i < count; ++i) {
        const int digit = GoHexDigitValue(*text);
        if (digit < 0) return false;
        // At most 8 digits are read, so the value never exceeds 32 bits.
        value = (value << 4) | static_cast<unsigned>(digit);
        ++text;
    }
    return true;
}

bool Expect(const char*& text, char c)
{
    if (*text != c) return false;
    ++text;
    return true;
}

bool Parse(const char* text, GUID& guid)
{
    unsigned long long value = 0;
    if (!Expect(text, '{') || !ReadHex(text, 8, value)) return false;
    guid.Data1 = static_cast<DWORD>(value);
    if (!Expect(text, '-') || !ReadHex(text, 4, value)) return false;
    guid.Data2 = static_cast<WORD>(value);
    if (!Expect(text, '-') || !ReadHex(text, 4, value)) return false;
    guid.Data3 = static_cast<WORD>(value);
    if (!Expect(text, '-')) return false;
    // Each of the eight Data4 bytes is two digits, and the hyphen before byte 2 splits them into 4
    // + 12 digits.
    for (int i = 0; i < 8; ++i) {
        if (i == 2 && !Expect(text, '-')) return false;
        if (!ReadHex(text, 2, value)) return false;
        guid.Data4[i] = static_cast<BYTE>(value);
    }
    // The text must end right after the closing brace, so any trailing character fails.
    return Expect(text, '}') && *text == '\0';
}

}  // namespace

bool GoGuidToString(const GUID& guid, char* buffer)
{
    char* out = buffer;
    *out++ = '{';
    out = PutHex(out, guid.Data1, 8);
    *out++ = '-';
    out = PutHex(out, guid.Data2, 4);
    *out++ = '-';
    out = PutHex(out, guid.Data3, 4);
    *out++ = '-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) *out++ = '-';
        out = PutHex(out, guid.Data4[i], 2);
    }
    *out++ = '}';
    *out = '\0';
    return true;
}

bool GoGuidToStdString(const GUID& guid, std::string& text)
{
    char buffer[kGoGuidTextLength + 1];
    GoGuidToString(guid, buffer);
    // Exactly 38 characters are taken, without the terminator.
    text.assign(buffer, kGoGuidTextLength);
    return true;
}

bool GoStringToGuid(const char* text, GUID* guid)
{
    if (!guid) return false;
    GUID parsed;
    // Parse may fill part of the local GUID before failing, so only a complete parse reaches the
    // caller.
    const bool ok = text && Parse(text, parsed);
    *guid = ok ? parsed : GUID{};
    return ok;
}
