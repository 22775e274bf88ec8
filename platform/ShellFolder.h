// A folder of the shell and the stream of one of its items, standing in for
// IShellFolder::BindToStorage asked for IStream, and for the IStream it gives
// for a file.
//
// Reproduced: an item is named relative to its folder; binding it gives a
// stream over the file's bytes whose position Seek moves from the start, the
// current position or the end (STREAM_SEEK_*, Windows' values) and Write
// advances; results are HRESULTs, a file system's failure HRESULT_FROM_WIN32
// of its Win32 error; the file closes when the stream goes.
//
// Differs: a folder is a path and an item one name inside it (no item-id
// lists, no virtual folders). Only files have a stream: a folder, device or
// FIFO gives HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), as does a read-only file.
// The stream is open for writing alone, since its one user overwrites files;
// Commit makes what was written durable on the device.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

enum STREAM_SEEK : DWORD {
    STREAM_SEEK_SET = 0,
    STREAM_SEEK_CUR = 1,
    STREAM_SEEK_END = 2,
};

namespace vmplat {

class ShellStream {
public:
    explicit ShellStream(int fd) : m_fd(fd) {}

    // Moves the position by `move` bytes from the origin; the new position
    // goes to *position when that is not null.
    HRESULT Seek(std::int64_t move, STREAM_SEEK origin, std::uint64_t* position);
    // All of the bytes at the position, which moves past them; a write past
    // the end makes the file longer.
    HRESULT Write(const void* data, std::size_t size);
    // Returns once what was written is on the device.
    HRESULT Commit();

private:
    UniqueFd m_fd;
};

class ShellFolder {
public:
    explicit ShellFolder(std::string path) : m_path(std::move(path)) {}

    const std::string& Path() const { return m_path; }

    // The stream of the file that the item names. E_INVALIDARG for a name
    // that is not one item of this folder (empty, ".", "..", or holding a
    // separator); anything but a regular file at the name (a link, a FIFO, a
    // folder) is refused.
    HRESULT BindToStream(const std::wstring& item, std::unique_ptr<ShellStream>& stream) const;

private:
    std::string m_path;
};

}  // namespace vmplat
