// File attributes as the program knows them, on POSIX permissions. A file is
// read-only when nobody has write permission on it; a name starting with a
// dot is hidden. Opening a read-only file for writing is refused even for
// root, who the kernel would let through.
#pragma once

#include "platform/WinTypes.h"

#include <sys/types.h>
#include <string>

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001u;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002u;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010u;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

namespace vmplat {

// The attributes of the file or folder (symbolic links followed);
// INVALID_FILE_ATTRIBUTES with the last error set when it cannot be read.
DWORD GetFileAttributes(const std::string& path);

// Applies the read-only bit of the attributes: setting it clears every write
// permission, clearing it gives the owner write permission back (a file that
// is already writable keeps its mode). Other bits have no place on this file
// system and are ignored. FALSE with the last error set on failure.
BOOL SetFileAttributes(const std::string& path, DWORD attributes);

// open(2) for writing (flags must ask for O_WRONLY or O_RDWR; O_CLOEXEC is
// always added) that refuses an existing read-only file with
// ERROR_ACCESS_DENIED (errno EACCES) before touching it, so O_TRUNC never
// cuts a read-only file. A file this call creates is writable through the
// returned descriptor whatever its mode. -1 with the last error and errno set
// on failure.
int OpenFileForWriting(const std::string& path, int flags, mode_t mode = 0666);

}  // namespace vmplat
