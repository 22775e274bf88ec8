// The dated debug log that crash reports are appended to. Writers of all
// processes take turns through an advisory lock on a lock file in the log's
// folder ("GO_DEBUG_CONSOLE_LOG.lock"), waited for a bounded time. A report
// is only ever appended: an earlier one is never overwritten, and a log file
// that this writer created but could not fill is removed again, so no empty
// file stays behind.
//
// The Go... primitives below use only async-signal-safe calls; the report of
// a fault that ends the process writes through them from the signal handler.
#pragma once

#include "ZiVir/rtl/xml/GoStringStream.h"

#include <cstddef>
#include <string>

inline constexpr const char* kGoDebugLogLockName = "GO_DEBUG_CONSOLE_LOG.lock";
// How long a writer waits for another's turn before it writes anyway (each
// report goes in with O_APPEND, so nothing is overwritten).
constexpr int kGoDebugLogLockWaitMs = 2000;

// The held lock's descriptor, or -1 when the lock file cannot be opened or
// the wait ran out.
int GoDebugLogLock(int folderFd);
void GoDebugLogUnlock(int lockFd);
// Opens the file in the folder for appending, creating it when missing; only
// a regular file, never through a symbolic link, never waiting on a FIFO
// (platform/OpenRegularFile.h); -1 on failure.
int GoDebugLogOpen(int folderFd, const char* name, bool* created);
// Writes all bytes; false on a failure or a short write.
bool GoDebugLogWrite(int fd, const void* data, std::size_t size);
// Closes the file and removes it again when this writer created it and it is
// still empty.
void GoDebugLogFinish(int fd, int folderFd, const char* name, bool created);

class CGoDebugLogFile {
public:
    CGoDebugLogFile() = default;
    // Closes a file still open.
    ~CGoDebugLogFile();
    CGoDebugLogFile(const CGoDebugLogFile&) = delete;
    CGoDebugLogFile& operator=(const CGoDebugLogFile&) = delete;

    // Stores the path; false for an empty or relative path, and for a
    // folder reached through a symbolic link. Waits for the writers' lock,
    // then opens the file for appending; true when it is open.
    bool Open(const char* path);
    bool IsOpen() const { return m_file >= 0; }
    const std::string& GetPath() const { return m_path; }

    // When open: an empty line, then each line of the stream, all in one
    // write. False when not open or the write failed.
    bool WriteLines(const CGoStringStream& stream);
    bool Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    // When open: closes the file (removing it when it was created and stays
    // empty) and releases the lock.
    void Close();

private:
    std::string m_path;
    std::string m_name;
    int m_folder = -1;
    int m_lock = -1;
    int m_file = -1;
    bool m_created = false;
};
