// The library's buffered file: opened either for reading or for writing, with
// a 256 KiB buffer between the caller and the system, a 64-bit logical
// position and one error flag that also marks the end of the file.
//
// Opening for writing creates or truncates the file and denies other openers
// of this library; opening for reading shares the file with other readers
// and writers (advisory locks between our own openers). Only a regular file
// opens, and never through a symbolic link at its name.
#pragma once

#include "platform/WinTypes.h"

#include <memory>
#include <string>

class CGoFile {
public:
    static constexpr int kModeWrite = 1;
    static constexpr int kModeRead = 2;
    static constexpr DWORD kBufferSize = 0x40000;

    CGoFile();
    ~CGoFile();
    CGoFile(const CGoFile&) = delete;
    CGoFile& operator=(const CGoFile&) = delete;

    // Closes an open file first. Returns the error flag: 0 success, 1 failure
    // (the reason is left in the thread's last error).
    int Open(const char* path, int mode);
    int Open(const wchar_t* path, int mode);

    // Bytes delivered, 0..count. The end of the file sets the error flag; once
    // it is set, every read returns 0 until the next open or seek.
    DWORD Read(void* buffer, DWORD count);
    // Bytes accepted, 0..count. A failed write sets the error flag.
    DWORD Write(const void* data, DWORD count);
    // Write mode only: writes the waiting bytes.
    void Flush();
    // Writes out a write buffer and closes the file; a failure of either sets
    // the error flag.
    void Close();

    int IsError() const { return m_error; }
    bool IsOpen() const { return m_fd >= 0; }
    // Low 32 bits of the size; 0 for a closed file.
    DWORD GetSize() const;
    ULONGLONG GetSize64() const;

    // origin 0 from the start, 1 from the logical position, 2 from the end.
    // Drops the read-ahead (read mode) or writes out the buffer (write mode)
    // and clears the error flag; a failed write-out or a target before the
    // start of the file sets it instead and leaves the position.
    void Seek(LONG distance, int origin);
    // The same from the start, with a 64-bit offset.
    void Seek64(ULONGLONG offset);
    ULONGLONG GetPosition() const { return m_position; }

    // Deletes the file at the path of the last open; TRUE on success.
    BOOL Delete();

    const std::string& GetPath() const { return m_path; }

private:
    friend class CGoBinStringIn;
    friend class CGoBinStringOut;

    int OpenPath(const std::string& path, int mode);
    void SeekTo(LONGLONG offset, int whence);
    bool Refill();
    // Whole transfers: short transfers and interruptions are retried; the
    // count stops short only at the end of the file or at an error.
    DWORD ReadFully(void* buffer, DWORD count);
    DWORD WriteFully(const void* data, DWORD count);
    void SetErrorLogged();

    std::unique_ptr<BYTE[]> m_buffer;
    DWORD m_filled = 0;  // reading: valid bytes in the buffer
    DWORD m_cursor = 0;  // reading: next byte to hand out; writing: bytes waiting
    ULONGLONG m_position = 0;
    int m_fd = -1;
    int m_mode = 0;
    int m_error = 0;
    std::string m_path;
};
