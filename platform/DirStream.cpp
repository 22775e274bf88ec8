/*
 * Wraps a folder descriptor in a readdir listing; the listing owns the descriptor on success, and
 * it is closed on failure.
 */
#include "platform/DirStream.h"

namespace vmplat {

void DirCloser::operator()(DIR* dir) const { ::closedir(dir); }

DirPtr OpenDirStream(UniqueFd&& folder)
{
    if (!folder.Valid()) return nullptr;
    DirPtr dir(::fdopendir(folder.Get()));
    if (dir) {
        folder.Release();
    } else {
        folder.Reset();
    }
    return dir;
}

}  // namespace vmplat
