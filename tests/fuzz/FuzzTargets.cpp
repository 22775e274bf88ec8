/*
 * Holds the table of fuzz targets and finds a target by name, and gives the file-reading targets
 * one private temporary folder and a way to write whole files into it. The folder is made on the
 * first call to VmFuzzFolder and removed when the process exits.
 */
#include "tests/fuzz/FuzzTargets.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>

const std::vector<VmFuzzTargetEntry>& VmFuzzTargets()
{
    // Built once on the first call. Only "frame" sets a maximum length; the others keep 0.
    static const std::vector<VmFuzzTargetEntry> targets = {
        {"xml", &VmFuzzXmlDocument},
        {"trailer", &VmFuzzFileTrailer},
        {"repository", &VmFuzzKeyRepository},
        {"journal", &VmFuzzTranslationJournal},
        {"frame", &VmFuzzTrafficFrame, kVmFuzzTrafficFrameMaxLength},
        {"greeting", &VmFuzzGreeting},
        {"connection", &VmFuzzConnection},
    };
    return targets;
}

const VmFuzzTargetEntry* VmFindFuzzTarget(const std::string& name)
{
    for (const VmFuzzTargetEntry& entry : VmFuzzTargets()) {
        // The pointer is into the static table, so it stays valid for the whole process.
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

namespace {

std::string MakeFolder()
{
    const char* root = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset. mkdtemp fills in the six X's in place, so the pattern
    // becomes the folder's name.
    std::string pattern = std::string(root != nullptr && *root != '\0' ? root : "/tmp") + "/vmfuzz-XXXXXX";
    // Without the folder no file target can run, so the process stops.
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    return pattern;
}

void RemoveFolder()
{
    std::error_code error;
    // The error_code overload keeps a failed removal at exit from throwing.
    std::filesystem::remove_all(VmFuzzFolder(), error);
}

}  // namespace

const std::string& VmFuzzFolder()
{
    static const std::string folder = MakeFolder();
    // Registered once the folder's name is complete, so that it runs before
    // the name is destroyed.
    [[maybe_unused]] static const bool removed = std::atexit(&RemoveFolder) == 0;
    return folder;
}

bool VmFuzzWriteFile(const std::string& path, const std::uint8_t* data, std::size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = ::write(fd, data + done, size - done);
        // A failed or zero-length write ends the loop, and the result is false because done stays
        // short of size.
        if (written <= 0) break;
        done += static_cast<std::size_t>(written);
    }
    // Close is checked too, so a failing close reports false even after every byte was written.
    return ::close(fd) == 0 && done == size;
}
