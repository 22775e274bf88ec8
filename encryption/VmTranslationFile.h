// The file under one operation of the translation engine: a descriptor with
// the share-mode lock the engine's opens ask for, and whole positional reads
// and writes. Opening for reading and writing allows other readers only
// (an exclusive lock between our own openers, as for any writer); opening
// for reading shares the file with other readers. The lock and the
// descriptor go with the object.
#pragma once

#include "platform/WinTypes.h"

#include <string>

class CVmTranslationFile {
public:
    enum class Access { Read, ReadWrite };

    CVmTranslationFile() = default;
    ~CVmTranslationFile();
    CVmTranslationFile(const CVmTranslationFile&) = delete;
    CVmTranslationFile& operator=(const CVmTranslationFile&) = delete;

    // HRESULT_FROM_WIN32 of the reason on failure: ERROR_ACCESS_DENIED for a
    // read-only file opened for writing or for a folder,
    // ERROR_SHARING_VIOLATION when another opener's lock is in the way.
    HRESULT Open(const std::string& path, Access access);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }

    HRESULT GetSize(LONGLONG& size) const;
    // Reads up to `count` bytes; `read` falls short of it only at the end of
    // the file.
    HRESULT ReadAt(LONGLONG offset, BYTE* buffer, DWORD count, DWORD& read) const;
    // Exactly `count` bytes, or ERROR_READ_FAULT when the file ends first.
    HRESULT ReadExactlyAt(LONGLONG offset, BYTE* buffer, DWORD count) const;
    HRESULT WriteAt(LONGLONG offset, const BYTE* data, DWORD count);
    // Cuts or extends the file to `size` bytes.
    HRESULT SetEnd(LONGLONG size);

private:
    int m_fd = -1;
};
