// The library's narrow and wide strings: the standard strings plus printf-style
// formatting, trimming, narrow-wide conversion and a writable-buffer protocol.
// Narrow text is UTF-8, wide text UTF-32. Format follows the Windows
// conversions ("%s" is a string of the format's own width, "%S" one of the
// other width, "I64" a 64-bit integer, "l" on an integer a 32-bit one).
#pragma once

#include <cstdarg>
#include <ostream>
#include <string>

class CGoString : public std::string {
public:
    using std::string::string;
    CGoString() = default;
    CGoString(const std::string& s) : std::string(s) {}
    CGoString(std::string&& s) noexcept : std::string(std::move(s)) {}
    explicit CGoString(const std::wstring& wide) { *this = wide; }
    explicit CGoString(const wchar_t* wide) { *this = wide; }

    CGoString& Format(const char* format, ...);
    CGoString& FormatV(const char* format, va_list args);

    CGoString& operator=(const char* text);
    CGoString& operator=(const std::string& text);
    CGoString& operator=(const std::wstring& wide);
    CGoString& operator=(const wchar_t* wide);
    CGoString& Assign(const char* text, size_t count);
    CGoString& Assign(const wchar_t* wide, size_t count);

    CGoString& TrimLeft();
    CGoString& TrimRight();
    CGoString& Trim();

    // Makes room for at least count characters (plus a terminator) and returns
    // the writable array; ReleaseBuffer re-measures up to the first zero.
    char* GetBuffer(size_t count);
    void ReleaseBuffer();
};

class CGoWString : public std::wstring {
public:
    using std::wstring::wstring;
    CGoWString() = default;
    CGoWString(const std::wstring& s) : std::wstring(s) {}
    CGoWString(std::wstring&& s) noexcept : std::wstring(std::move(s)) {}
    explicit CGoWString(const std::string& narrow) { *this = narrow; }
    explicit CGoWString(const char* narrow) { *this = narrow; }

    CGoWString& Format(const wchar_t* format, ...);
    CGoWString& FormatV(const wchar_t* format, va_list args);

    CGoWString& operator=(const wchar_t* text);
    CGoWString& operator=(const std::wstring& text);
    CGoWString& operator=(const std::string& narrow);
    CGoWString& operator=(const char* narrow);
    CGoWString& Assign(const wchar_t* text, size_t count);
    CGoWString& Assign(const char* narrow, size_t byteCount);

    CGoWString& TrimLeft();
    CGoWString& TrimRight();
    CGoWString& Trim();

    wchar_t* GetBuffer(size_t count);
    void ReleaseBuffer();
};

// Writes wide text to a narrow stream as UTF-8, with the stream's width and fill.
std::ostream& operator<<(std::ostream& os, const CGoWString& text);
