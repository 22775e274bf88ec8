/*
 * Keeps one descriptor on the logger's current file and writes error lines to it using only
 * async-signal-safe calls. The descriptor and the UTC offset are atomics, so a normal thread can
 * replace them while a handler reads them. The handler works out local time from the offset
 * captured at open, because localtime may not be called inside a signal.
 */
#include "VaultionproMobile/system/VmSignalLog.h"

#include "platform/OpenRegularFile.h"

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A value of -1 means no file is open.
std::atomic<int> g_fd{-1};
// Seconds to add to UTC for local time, taken when the file is opened.
std::atomic<long> g_utcOffset{0};

char* AppendText(char* out, const char* text)
{
    while (*text) *out++ = *text++;
    return out;
}

char* AppendTwoDigits(char* out, long value)
{
    *out++ = static_cast<char>('0' + value / 10 % 10);
    *out++ = static_cast<char>('0' + value % 10);
    return out;
}

}  // namespace

char* VmAppendHex(char* out, std::uint64_t value)
{
    char digits[16];
    int count = 0;
    do {
        // For example, 0x1A3 yields the digits '3', 'a', '1', which are written back in reverse as
        // "1a3". The do-while gives "0" for zero.
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (count > 0) *out++ = digits[--count];
    *out = '\0';
    return out;
}

void VmOpenSignalLog(const std::string& logPath)
{
    const time_t now = time(nullptr);
    tm local{};
    // The offset is updated only when localtime_r succeeds; otherwise the earlier offset stays.
    if (localtime_r(&now, &local)) g_utcOffset = local.tm_gmtoff;
    // The logger's file, reached as the logger reaches it: no link, no FIFO.
    vmplat::UniqueFd fd;
    if (!logPath.empty()) vmplat::OpenRegularFileWithoutLinks(logPath, O_WRONLY | O_APPEND, 0, fd);
    // The new descriptor is published before the old one is closed.
    const int previous = g_fd.exchange(fd.Release());
    if (previous >= 0) ::close(previous);
}

void VmCloseSignalLog()
{
    const int previous = g_fd.exchange(-1);
    if (previous >= 0) ::close(previous);
}

bool VmIsSignalLogOpen() { return g_fd.load() >= 0; }

void VmSignalLogError(const char* text)
{
    const int fd = g_fd.load();
    if (fd < 0) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Adding 86400 before the second modulo keeps a negative sum in range. For example, a sum of
    // 3661 gives 01:01:01.
    const long secondsOfDay = static_cast<long>((now.tv_sec + g_utcOffset.load()) % 86400 + 86400) % 86400;

    char line[512];
    char* p = AppendText(line, "ERROR ");
    p = AppendTwoDigits(p, secondsOfDay / 3600);
    *p++ = ':';
    p = AppendTwoDigits(p, secondsOfDay / 60 % 60);
    *p++ = ':';
    p = AppendTwoDigits(p, secondsOfDay % 60);
    p = AppendText(p, "  ");
    // One byte is kept for the newline, and text longer than the remaining room is cut.
    const std::size_t room = static_cast<std::size_t>(line + sizeof(line) - 1 - p);
    std::size_t length = strnlen(text, room);
    std::memcpy(p, text, length);
    p += length;
    *p++ = '\n';

    const char* out = line;
    std::size_t left = static_cast<std::size_t>(p - line);
    while (left > 0) {
        const ssize_t written = ::write(fd, out, left);
        // A partial write is continued, while an error or a zero-byte write ends the line
        // silently.
        if (written <= 0) return;
        out += written;
        left -= static_cast<std::size_t>(written);
    }
}
