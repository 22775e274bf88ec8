/*
 * Turns Win32-style error codes into English texts from a fixed table and logs the thread's last
 * error. FormatWin32ErrorText fills a caller's buffer from kErrorTexts, or with an "Error 0x..."
 * fallback when the buffer is still empty. FormatLastErrorText applies that to GetLastError.
 * LogLastWin32Error formats the current code and logs it in the system-functions category, then
 * restores the last error; its wide-context overload converts the context and delegates to it.
 */
#include "ZiVir/rtl/log/GoErrorText.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/text/GoString.h"
#include "platform/WinError.h"

#include <algorithm>
#include <cwchar>
#include <iomanip>
#include <sstream>
#include <string>

namespace {

// The suite's system functions log their messages in this category.
constexpr int kSystemFunctionsCategory = 10;

// The system offers no texts for Win32 codes here: these are ours, for the
// codes the program meets.
struct ErrorText {
    DWORD code;
    const wchar_t* text;
};

// The table is searched linearly and the first entry with the code wins; a code that is not listed
// gets no text from it.
constexpr ErrorText kErrorTexts[] = {
    {ERROR_SUCCESS, L"The operation succeeded."},
    {ERROR_INVALID_FUNCTION, L"The function is not valid."},
    {ERROR_FILE_NOT_FOUND, L"The file was not found."},
    {ERROR_PATH_NOT_FOUND, L"The path was not found."},
    {ERROR_TOO_MANY_OPEN_FILES, L"Too many files are open."},
    {ERROR_ACCESS_DENIED, L"Access was denied."},
    {ERROR_INVALID_HANDLE, L"The handle is not valid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"There is not enough memory for this command."},
    {ERROR_INVALID_ACCESS, L"The access code is not valid."},
    {ERROR_INVALID_DATA, L"The data is not valid."},
    {ERROR_OUTOFMEMORY, L"There is not enough memory for this operation."},
    {ERROR_NOT_READY, L"The device is not ready."},
    {ERROR_CRC, L"Data error (checksum mismatch)."},
    {ERROR_WRITE_FAULT, L"The device could not be written to."},
    {ERROR_READ_FAULT, L"The device could not be read from."},
    {ERROR_GEN_FAILURE, L"A device attached to the system does not work."},
    {ERROR_SHARING_VIOLATION, L"The file is in use by another process."},
    {ERROR_LOCK_VIOLATION, L"Another process has locked a part of the file."},
    {ERROR_HANDLE_EOF, L"The end of the file was reached."},
    {ERROR_HANDLE_DISK_FULL, L"The disk is full."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_BAD_NETPATH, L"The network path was not found."},
    {ERROR_NETWORK_ACCESS_DENIED, L"Network access was denied."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"A parameter is not valid."},
    {ERROR_BROKEN_PIPE, L"The pipe has been ended."},
    {ERROR_OPEN_FAILED, L"The device or file could not be opened."},
    {ERROR_BUFFER_OVERFLOW, L"The file name is too long."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area given is too small."},
    {ERROR_INVALID_NAME, L"The file, folder or volume name is not valid."},
    {ERROR_DIR_NOT_EMPTY, L"The folder is not empty."},
    {ERROR_BAD_PATHNAME, L"The path is not valid."},
    {ERROR_BUSY, L"The resource is in use."},
    {ERROR_ALREADY_EXISTS, L"The file cannot be created because it exists already."},
    {ERROR_FILENAME_EXCED_RANGE, L"The file name or extension is too long."},
    {ERROR_FILE_TOO_LARGE, L"The file is larger than the file system allows."},
    {ERROR_BAD_PIPE, L"The pipe state is not valid."},
    {ERROR_PIPE_BUSY, L"All instances of the pipe are busy."},
    {ERROR_NO_DATA, L"The pipe is being closed."},
    {ERROR_PIPE_NOT_CONNECTED, L"No process is at the other end of the pipe."},
    {ERROR_MORE_DATA, L"More data is available."},
    {ERROR_NO_MORE_ITEMS, L"No more data is available."},
    {ERROR_DIRECTORY, L"The folder name is not valid."},
    {ERROR_OPERATION_ABORTED, L"The I/O operation was aborted."},
    {ERROR_IO_INCOMPLETE, L"The overlapped I/O operation has not completed."},
    {ERROR_IO_PENDING, L"The overlapped I/O operation is in progress."},
    {ERROR_NOACCESS, L"A memory location was accessed that is not valid."},
    {ERROR_BADKEY, L"The registry key is not valid."},
    {ERROR_CANTOPEN, L"The registry key could not be opened."},
    {ERROR_CANTREAD, L"The registry key could not be read."},
    {ERROR_CANTWRITE, L"The registry key could not be written."},
    {ERROR_KEY_DELETED, L"The registry key has been marked for deletion."},
    {ERROR_DEVICE_NOT_CONNECTED, L"The device is not connected."},
    {ERROR_NOT_FOUND, L"The element was not found."},
    {ERROR_CANCELLED, L"The operation was cancelled by the user."},
    {ERROR_CONNECTION_REFUSED, L"The remote computer refused the connection."},
    {ERROR_PRIVILEGE_NOT_HELD, L"The client lacks a required privilege."},
    {ERROR_TIMEOUT, L"The operation timed out."},
    {ERROR_NOT_ENOUGH_QUOTA, L"There is not enough quota for this command."},
    {WSAEINTR, L"A blocking socket call was interrupted."},
    {WSAEWOULDBLOCK, L"The non-blocking socket operation could not complete at once."},
    {WSAEADDRINUSE, L"The socket address is in use already."},
    {WSAENETUNREACH, L"The network cannot be reached."},
    {WSAECONNABORTED, L"The connection was aborted on this computer."},
    {WSAECONNRESET, L"The connection was reset by the remote computer."},
    {WSAENOTCONN, L"The socket is not connected."},
    {WSAETIMEDOUT, L"The connection timed out."},
    {WSAECONNREFUSED, L"The remote computer refused the connection."},
    {WSAEHOSTUNREACH, L"The host cannot be reached."},
};

const wchar_t* FindErrorText(DWORD code)
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) return entry.text;
    }
    return nullptr;
}

// Copies as much of the text as fits, always terminated.
void CopyErrorText(const std::wstring& text, wchar_t* buffer, int size)
{
    // The caller guarantees size is at least 1. Example: size 4 with "abcdef" copies "abc"
    // followed by a terminator.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    text.copy(buffer, count);
    buffer[count] = L'\0';
}

}  // namespace

// The language argument is ignored; every text is the table's English one.
wchar_t* FormatWin32ErrorText(DWORD code, LANGID /*language*/, wchar_t* buffer, int size)
{
    // A null buffer or a size of zero or less returns the buffer untouched.
    if (!buffer || size <= 0) return buffer;
    // A text that does not fit leaves the buffer alone, as a failed system
    // lookup would.
    const wchar_t* text = FindErrorText(code);
    // The text must be strictly shorter than size to leave room for the terminator: "The file
    // exists." (16 characters) needs a size of at least 17.
    if (text && std::wcslen(text) < static_cast<std::size_t>(size)) CopyErrorText(text, buffer, size);
    // The fallback is written only when the buffer still begins with a terminator, after an
    // unknown code or a text that did not fit. A buffer that already held text keeps it unchanged.
    if (buffer[0] == L'\0') {
        std::wostringstream fallback;
        // Uppercase hex without padding: for a code the table lacks, such as 0xABC, an empty
        // buffer receives "Error 0xABC".
        fallback << L"Error 0x" << std::uppercase << std::hex << code;
        CopyErrorText(fallback.str(), buffer, size);
    }
    return buffer;
}

wchar_t* FormatLastErrorText(wchar_t* buffer, int size)
{
    return FormatWin32ErrorText(GetLastError(), 0, buffer, size);
}

void LogLastWin32Error(const char* context)
{
    // Read first, before any call below can change it.
    const DWORD code = GetLastError();
    if (code == ERROR_SUCCESS) return;

    constexpr int kBufferSize = 1024;
    // Pre-filled so that a code missing from the table logs "Unknown error": the fallback never
    // overwrites a non-empty buffer.
    wchar_t buffer[kBufferSize] = L"Unknown error";
    FormatLastErrorText(buffer, kBufferSize);
    CGoString message(buffer);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();

    // The manipulators print the code as eight lowercase hex digits, zero-padded: context "open"
    // and code 0x1f give "open: 0x0000001f - " followed by the text. A null context leaves only ":
    // 0x...".
    GoLogMessageText(kSystemFunctionsCategory, context ? context : "", ": 0x", std::hex, std::nouppercase, std::setw(8),
                     std::setfill('0'), code, " - ", message);
    // Logging may change the last error; restoring it lets the caller still read the code that was
    // logged.
    SetLastError(code);
}

void LogLastWin32Error(const wchar_t* context)
{
    const DWORD code = GetLastError();
    // Converting the context may change the last error, and the narrow overload reads it again, so
    // it is restored just before the call.
    const CGoString narrow(context);
    SetLastError(code);
    LogLastWin32Error(narrow.c_str());
}
