/*
 * Resolves the user's home folder and the XDG base folders from the environment. When a variable
 * is unset or not absolute, it falls back to the account database, then to fixed defaults. Every
 * call reads the environment again, and nothing is cached. BaseFolder builds the config and data
 * homes on GetHomeFolder, so both are empty whenever no home is known.
 */
#include "platform/XdgFolders.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace vmplat {
namespace {

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

// Strips trailing slashes but keeps a lone root: "/a//" becomes "/a", and "/" stays "/".
std::string WithoutFinalSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// The variable when it holds an absolute path, else the home's subfolder.
std::string BaseFolder(const char* variable, const char* homeSubfolder)
{
    if (const char* value = std::getenv(variable); value != nullptr && IsAbsolute(value)) {
        return WithoutFinalSeparators(value);
    }
    const std::string home = GetHomeFolder();
    return home.empty() ? std::string() : WithoutFinalSeparators(home) + "/" + homeSubfolder;
}

}  // namespace

std::string GetHomeFolder()
{
    if (const char* home = std::getenv("HOME"); home != nullptr && IsAbsolute(home)) return home;
    passwd entry{};
    passwd* found = nullptr;
    // Gives getpwuid_r 16 KiB of scratch space for its strings. A nonzero result, such as an entry
    // that does not fit, falls through to the empty return.
    std::string buffer(16384, '\0');
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
        found->pw_dir != nullptr && IsAbsolute(found->pw_dir)) {
        return found->pw_dir;
    }
    return {};
}

std::string GetXdgConfigHome() { return BaseFolder("XDG_CONFIG_HOME", ".config"); }

std::string GetXdgDataHome() { return BaseFolder("XDG_DATA_HOME", ".local/share"); }

std::vector<std::string> GetXdgDataDirs()
{
    std::vector<std::string> folders;
    const char* value = std::getenv("XDG_DATA_DIRS");
    const std::string_view list = value != nullptr ? value : "";
    // begin may reach list.size(), so an empty field after a trailing ':' is still visited. Empty
    // and relative entries are dropped: "a::/b:" yields only "/b". An unset variable gives one
    // empty entry, which is skipped.
    for (std::size_t begin = 0; begin <= list.size();) {
        std::size_t end = list.find(':', begin);
        if (end == std::string_view::npos) end = list.size();
        const std::string_view entry = list.substr(begin, end - begin);
        if (IsAbsolute(entry)) folders.push_back(WithoutFinalSeparators(std::string(entry)));
        begin = end + 1;
    }
    // The defaults apply only when no entry was absolute. That includes an unset or empty
    // variable.
    if (folders.empty()) folders = {"/usr/local/share", "/usr/share"};
    return folders;
}

}  // namespace vmplat
