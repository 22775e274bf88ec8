// Log lines written from inside a signal handler. The logger takes a lock
// that the interrupted thread may hold, so these lines are put together from
// plain characters on the stack and written with write(2) straight into the
// file the logger has open, which is opened beforehand (each time the logger
// opens a file). They read like the logger's error entries: "ERROR hh:mm:ss  text".
#pragma once

#include <cstdint>
#include <string>

// Opens the file the logger has just opened (its dated name, or the one with
// the process id when another copy of the program holds that) for the signal
// lines, in place of the one open before. A missing file is not created,
// and only a regular file reached without a symbolic link is taken.
void VmOpenSignalLog(const std::string& logFile);
void VmCloseSignalLog();
// True while a file is open for the signal lines.
bool VmIsSignalLogOpen();

// Async-signal-safe: one error line with the local time, when a file is open.
void VmSignalLogError(const char* text);

// Async-signal-safe: the digits of a number in lower-case hexadecimal without
// leading zeros, after `out`; returns the new end (terminated).
char* VmAppendHex(char* out, std::uint64_t value);
