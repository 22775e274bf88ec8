// Texts of Win32 error codes and the log line for a failed system call.
#pragma once

#include "platform/WinTypes.h"

// Writes the text of the code into the buffer (size in characters, the
// terminator included) and returns the buffer. A code without a text leaves
// the buffer as the caller filled it; when it is then empty it receives
// "Error 0x%X" of the code. The texts are English whatever the language.
wchar_t* FormatWin32ErrorText(DWORD code, LANGID language, wchar_t* buffer, int size);
// FormatWin32ErrorText of the thread's last error, language 0.
wchar_t* FormatLastErrorText(wchar_t* buffer, int size);

// Logs the thread's last error as a message in category 10:
// context ": 0x" code (8 hex digits) " - " text. Nothing when the last error
// is 0 or the category is off. The last error is left as it was.
void LogLastWin32Error(const char* context);
void LogLastWin32Error(const wchar_t* context);
