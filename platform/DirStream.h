// A folder's listing (readdir) owned by a scope.
#pragma once

#include "platform/FileDescriptor.h"

#include <dirent.h>

#include <memory>

namespace vmplat {

struct DirCloser {
    void operator()(DIR* dir) const;
};
using DirPtr = std::unique_ptr<DIR, DirCloser>;

// The listing of the folder open at `folder` (opened for reading). The
// listing owns the descriptor from then on; when it cannot be made, the
// descriptor is closed and the result is null.
DirPtr OpenDirStream(UniqueFd&& folder);

}  // namespace vmplat
