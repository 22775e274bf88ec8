/*
 * Both string classes are thin layers over the standard strings. Assigning from null clears.
 * Assigning across widths converts through the platform's UTF-8 and wide routines. Format builds
 * its text in a separate string and then replaces the contents. The GetBuffer/ReleaseBuffer pair
 * lets C-style code write straight into the storage: call GetBuffer before writing and
 * ReleaseBuffer afterwards to set the length.
 */
#include "ZiVir/rtl/text/GoString.h"

#include "ZiVir/rtl/text/GoFormat.h"
#include "platform/TextConv.h"

#include <cctype>
#include <cwctype>

// ---- CGoString ----

CGoString& CGoString::Format(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

CGoString& CGoString::FormatV(const char* format, va_list args)
{
    // Built apart, so the string's own text may be one of the arguments.
    std::string result = go_detail::FormatV(format, args);
    std::string::operator=(std::move(result));
    return *this;
}

CGoString& CGoString::operator=(const char* text)
{
    // A null pointer clears instead of being passed on, since the standard assignment requires a
    // valid pointer.
    if (text) std::string::operator=(text);
    else clear();
    return *this;
}

CGoString& CGoString::operator=(const std::string& text)
{
    std::string::operator=(text);
    return *this;
}

CGoString& CGoString::operator=(const std::wstring& wide)
{
    std::string::operator=(vmplat::WideToUtf8(wide));
    return *this;
}

CGoString& CGoString::operator=(const wchar_t* wide)
{
    if (wide) std::string::operator=(vmplat::WideToUtf8(wide));
    else clear();
    return *this;
}

CGoString& CGoString::Assign(const char* text, size_t count)
{
    if (text) std::string::assign(text, count);
    else clear();
    return *this;
}

CGoString& CGoString::Assign(const wchar_t* wide, size_t count)
{
    // count is in wide characters, not bytes; the view lets the text contain zeros or lack a
    // terminator.
    if (wide) std::string::operator=(vmplat::WideToUtf8(std::wstring_view(wide, count)));
    else clear();
    return *this;
}

CGoString& CGoString::TrimLeft()
{
    // Counts the leading white space, then erases it in one step. The unsigned char cast keeps
    // UTF-8 bytes above 0x7F from reaching isspace as negative values.
    size_t n = 0;
    while (n < size() && std::isspace(static_cast<unsigned char>((*this)[n]))) ++n;
    erase(0, n);
    return *this;
}

CGoString& CGoString::TrimRight()
{
    while (!empty() && std::isspace(static_cast<unsigned char>(back()))) pop_back();
    return *this;
}

CGoString& CGoString::Trim()
{
    TrimLeft();
    return TrimRight();
}

char* CGoString::GetBuffer(size_t count)
{
    // Only grows, padding with zeros; a longer string keeps its length, and the standard string
    // keeps a terminator after the last character.
    if (size() < count) resize(count, '\0');
    return data();
}

void CGoString::ReleaseBuffer()
{
    // Without a zero the length stays as it is: a 16-character buffer written in full keeps all
    // 16.
    const size_t end = find('\0');
    if (end != npos) resize(end);
}

// ---- CGoWString ----

CGoWString& CGoWString::Format(const wchar_t* format, ...)
{
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
    return *this;
}

CGoWString& CGoWString::FormatV(const wchar_t* format, va_list args)
{
    std::wstring result = go_detail::FormatV(format, args);
    std::wstring::operator=(std::move(result));
    return *this;
}

CGoWString& CGoWString::operator=(const wchar_t* text)
{
    if (text) std::wstring::operator=(text);
    else clear();
    return *this;
}

CGoWString& CGoWString::operator=(const std::wstring& text)
{
    std::wstring::operator=(text);
    return *this;
}

CGoWString& CGoWString::operator=(const std::string& narrow)
{
    std::wstring::operator=(vmplat::Utf8ToWide(narrow));
    return *this;
}

CGoWString& CGoWString::operator=(const char* narrow)
{
    if (narrow) std::wstring::operator=(vmplat::Utf8ToWide(narrow));
    else clear();
    return *this;
}

CGoWString& CGoWString::Assign(const wchar_t* text, size_t count)
{
    if (text) std::wstring::assign(text, count);
    else clear();
    return *this;
}

CGoWString& CGoWString::Assign(const char* narrow, size_t byteCount)
{
    if (narrow) std::wstring::operator=(vmplat::Utf8ToWide(std::string_view(narrow, byteCount)));
    else clear();
    return *this;
}

CGoWString& CGoWString::TrimLeft()
{
    // Same scan as the narrow TrimLeft, using the wide classification.
    size_t n = 0;
    while (n < size() && std::iswspace(static_cast<wint_t>((*this)[n]))) ++n;
    erase(0, n);
    return *this;
}

CGoWString& CGoWString::TrimRight()
{
    while (!empty() && std::iswspace(static_cast<wint_t>(back()))) pop_back();
    return *this;
}

CGoWString& CGoWString::Trim()
{
    TrimLeft();
    return TrimRight();
}

wchar_t* CGoWString::GetBuffer(size_t count)
{
    if (size() < count) resize(count, L'\0');
    return data();
}

void CGoWString::ReleaseBuffer()
{
    const size_t end = find(L'\0');
    if (end != npos) resize(end);
}

// Converts the whole text first, so the stream's width and fill apply to it as one string.
std::ostream& operator<<(std::ostream& os, const CGoWString& text) { return os << vmplat::WideToUtf8(text); }
