// Conversions between narrow text (UTF-8), wide text (std::wstring) and
// counted UTF-16 strings, with result codes, and wide text into narrow
// streams. The only failure besides a null argument is a failed allocation,
// reported as HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY); the output is
// unchanged on failure.
#pragma once

#include "platform/WinTypes.h"

#include <ostream>
#include <string>

HRESULT AnsiToWide(const char* text, std::wstring& out);
HRESULT WideToAnsi(const wchar_t* text, std::string& out);
HRESULT UnicodeStringToAnsi(const UNICODE_STRING& text, std::string& out);
// Always 0.
HRESULT UnicodeStringToWide(const UNICODE_STRING& text, std::wstring& out);
// Always 0; a null text gives the empty text.
HRESULT AssignWide(const wchar_t* text, std::wstring& out);

// Writes the text as UTF-8, up to its terminator; nothing for null.
std::ostream& operator<<(std::ostream& stream, const wchar_t* text);
