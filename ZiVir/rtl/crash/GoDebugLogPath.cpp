/*
 * Works out where the debug log goes from the process profile. GoGetDebugLogPath picks the folder
 * (the profile's or the temporary one) and the file (unique, given or from the profile), then
 * splits the result into folder, base name and extension. The GoMake... functions join those parts
 * with a _yyyymmdd suffix to give daily log and dump names. Only a unique request creates a file,
 * and only GoMakeMinidumpFileName looks at which files exist.
 */
#include "ZiVir/rtl/crash/GoDebugLogPath.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "ZiVir/rtl/settings/GoProfile.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>

namespace {

// "_yyyymmdd" of the date.
std::string DateSuffix(const CGoDate& date)
{
    LONG year = 0;
    LONG month = 0;
    LONG day = 0;
    date.GetYearMonthDay(&year, &month, &day);
    char text[32];
    // Year, month and day are zero-padded to four, two and two digits, so every suffix has the
    // same width.
    std::snprintf(text, sizeof text, "_%04u%02u%02u", static_cast<unsigned>(year), static_cast<unsigned>(month),
                  static_cast<unsigned>(day));
    return text;
}

// The drive or the server and share, and the directory.
std::string FolderOf(const CGoPath& path)
{
    if (path.IsUNC()) return path.GetUNCRoot() + path.GetDirectory();
    return (path.HasDrive() ? path.GetDrive() + ":" : std::string()) + path.GetDirectory();
}

CGoDate Today()
{
    CGoDate date;
    date.SetToToday();
    return date;
}

// A new empty file with a unique name in the folder; empty when none can be made.
std::string MakeUniqueFile(const std::string& folder)
{
    std::string pattern = folder + "DebXXXXXX.tmp";
    // mkostemps replaces the six X's while keeping the 4-character ".tmp" suffix, and creates the
    // file exclusively so the name is taken; the descriptor is closed at once and only the name is
    // kept.
    const int fd = mkostemps(pattern.data(), 4, O_CLOEXEC);
    if (fd < 0) return std::string();
    close(fd);
    return pattern;
}

}  // namespace

std::string GoGetTempFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    // Only an absolute TMPDIR is used; an unset, empty or relative one falls back to /tmp/.
    std::string folder = tmp != nullptr && *tmp == '/' ? tmp : "/tmp/";
    if (folder.back() != '/') folder += '/';
    return folder;
}

CGoDebugLogPath GoGetDebugLogPath(bool unique, const char* fileName)
{
    std::string directory;
    GoProfileReadString("", "debuglogdir", directory, "");
    CGoPath path(directory.empty() ? GoGetTempFolder().c_str() : directory.c_str());

    if (unique) {
        const std::string file = MakeUniqueFile(FolderOf(path));
        // When no unique file can be made, the path stays as the folder setting.
        if (!file.empty()) path.SetPath(file.c_str());
    } else if (fileName != nullptr && *fileName != '\0') {
        path.SetFileName(fileName);
    } else {
        std::string name;
        GoProfileReadString("", "debuglogfilename", name, "Debug.log");
        // An empty name would make the folder itself the log file.
        path.SetFileName(name.empty() ? "Debug.log" : name.c_str());
    }

    CGoDebugLogPath result;
    result.fullPath = path.GetPath();
    result.folder = FolderOf(path);
    result.name = path.GetName();
    // The extension gets its dot back here so that the dated name can put the date before it:
    // Debug.log becomes Debug_yyyymmdd.log.
    if (path.HasExtension()) result.extension = "." + path.GetExtension();
    return result;
}

std::string GoMakeDatedFileName(const CGoDebugLogPath& path, const CGoDate& date)
{
    return path.folder + path.name + DateSuffix(date) + path.extension;
}

std::string GoMakeDatedFileNameToday(const CGoDebugLogPath& path) { return GoMakeDatedFileName(path, Today()); }

std::string GoMakeMinidumpFileName(const CGoDebugLogPath& path, const CGoDate& date)
{
    const std::string stem = path.folder + path.name + DateSuffix(date);
    std::string name = stem + ".mdmp";
    // Tries the plain name, then _01, _02 and so on; once counter passes 1000 the loop ends on the
    // _1000 name, whether or not that file exists.
    for (unsigned counter = 1; CGoPath::Exists(name.c_str()) && counter <= 1000; ++counter) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "_%02u.mdmp", counter);
        name = stem + suffix;
    }
    return name;
}

std::string GoMakeMinidumpFileNameToday(const CGoDebugLogPath& path) { return GoMakeMinidumpFileName(path, Today()); }

std::string GoMakeMinidumpFileNameWithSuffix(const CGoDebugLogPath& path, const CGoDate& date, const char* suffix)
{
    return path.folder + path.name + DateSuffix(date) + (suffix != nullptr ? suffix : "") + ".mdmp";
}

std::string GoMakeMinidumpSearchPattern(const CGoDebugLogPath& path, const CGoDate& date)
{
    return path.folder + path.name + DateSuffix(date) + "*.mdmp";
}
