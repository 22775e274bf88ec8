// A file's new content written beside it and moved over it in one step, so
// that an interruption at any point leaves either the old file or the new
// one, never a part of either: the content goes into a temporary file in the
// same folder ("name.XXXXXX.vmtmp", locked by its writer), is flushed to the
// device, and the temporary file is renamed over the target; the folder is
// flushed after that so the rename lasts. The temporary files of the target
// that a crash left behind (unlocked, over a minute old) go with the next
// replacement.
#pragma once

#include "platform/FileDescriptor.h"
#include "platform/WinTypes.h"

#include <sys/types.h>
#include <cstddef>
#include <string>

namespace vmplat {

class ReplacementFile {
public:
    explicit ReplacementFile(std::string target);
    // Removes the temporary file unless it was committed.
    ~ReplacementFile();
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    // Creates the temporary file, after removing those left behind. It
    // takes an existing regular target's permissions (never those of what a
    // link there points to), else newFileMode; on a file system that cannot
    // hold them (no Unix permissions) it keeps what that gives. 0 or a Win32
    // error number (ERROR_PATH_NOT_FOUND for a missing folder).
    DWORD Create(mode_t newFileMode);
    DWORD Write(const void* data, std::size_t size);
    // The temporary file, for a caller's own steps on the new content (its
    // times, its status) before the commit; -1 before Create.
    int Descriptor() const { return m_fd.Get(); }
    // Flushes the content and puts it in the target's place.
    DWORD Commit();

private:
    std::string m_target;
    std::string m_temporary;
    UniqueFd m_fd;
};

// The steps of a commit that make it last, in their order: the content is
// on the device, the temporary file has taken the target's name, the folder
// holding that name is on the device.
enum class ReplacementStep { ContentFlushed, Renamed, FolderFlushed };
using ReplacementStepHook = void (*)(ReplacementStep step, const std::string& target);
// Tests only: the hook hears each step once it is done. Returns the hook
// before.
ReplacementStepHook SetReplacementStepHookForTest(ReplacementStepHook hook);

}  // namespace vmplat
