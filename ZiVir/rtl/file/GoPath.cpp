/*
 * Splits path texts into drive, UNC server and share, directory, name and extension, joins them
 * back, and runs file-system operations on the result. SplitPath picks the text's form with
 * FormOf, cuts it with Tokenize, takes the name and extension from the end and the drive or UNC
 * root from the front, and normalizes what remains with NormalizeDirectoryAs. A CGoPath keeps the
 * six parts plus m_flags, a bit per part that SetPart and SplitPath set exactly when the part is
 * non-empty; every Has method reads only those bits. The file-system methods accept absolute POSIX
 * paths only, report failure through the thread's last error, and log through LogPathError.
 */
#include "ZiVir/rtl/file/GoPath.h"

#include "ZiVir/rtl/file/GoFileFind.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "platform/FileAttributes.h"
#include "platform/WinError.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <utility>

namespace {

enum class PathForm { Windows, Posix };

bool HasDrivePrefix(std::string_view text)
{
    // A colon in second place marks a drive unless the first character is a dot, colon or
    // backslash: "D:x" counts, while ".:" and "\:" do not.
    return text.size() >= 2 && text[1] == ':' && text[0] != '.' && text[0] != ':' && text[0] != '\\';
}

// Which rules a text follows: an absolute POSIX path, or a relative one whose
// only separator is "/", is a POSIX path; everything else (drive, UNC,
// backslashes) is a Windows path.
PathForm FormOf(std::string_view text)
{
    // An empty text counts as Windows; it yields no tokens, so SplitPath returns flags 0.
    if (text.empty()) return PathForm::Windows;
    if (text.front() == '/') return PathForm::Posix;
    if (text.starts_with("\\\\") || HasDrivePrefix(text)) return PathForm::Windows;
    // Examples: "a/b.txt" is POSIX, "file.txt" (no separator) is Windows, and "a/b\c" is Windows,
    // where the "/" becomes an ordinary character.
    const bool slash = text.find('/') != std::string_view::npos;
    const bool backslash = text.find('\\') != std::string_view::npos;
    return slash && !backslash ? PathForm::Posix : PathForm::Windows;
}

char SeparatorOf(PathForm form) { return form == PathForm::Posix ? '/' : '\\'; }

bool IsSeparatorToken(const std::string& token, PathForm form)
{
    // Only a one-character token equal to the form's separator counts, so a "\" inside a POSIX
    // text never splits it.
    return token.size() == 1 && token[0] == SeparatorOf(form);
}

// Where the final component stops: the separator, and for Windows the colon
// of a drive.
bool IsStopToken(const std::string& token, PathForm form)
{
    return IsSeparatorToken(token, form) || (form == PathForm::Windows && token == ":");
}

// The text cut at every dot and separator (and colon, for Windows), each of
// those a token of its own; empty tokens are not stored.
std::vector<std::string> Tokenize(std::string_view text, PathForm form)
{
    // Example for Windows: "D:\d\a..b" gives "D", ":", "\", "d", "\", "a", ".", ".", "b";
    // consecutive breaks each become their own token.
    const std::string_view breaks = form == PathForm::Posix ? std::string_view("./") : std::string_view(".:\\");
    std::vector<std::string> tokens;
    std::string current;
    for (const char c : text) {
        if (breaks.find(c) == std::string_view::npos) {
            current += c;
            continue;
        }
        if (!current.empty()) tokens.push_back(std::move(current));
        current.clear();
        tokens.emplace_back(1, c);
    }
    if (!current.empty()) tokens.push_back(std::move(current));
    return tokens;
}

// Unlike Tokenize, only the form's separator splits here, so dots and colons stay inside level
// names; "/a//b" gives "/", "a", "/", "/", "b".
void SplitDirectoryAs(std::string_view text, PathForm form, std::vector<std::string>& tokens)
{
    tokens.clear();
    const char separator = SeparatorOf(form);
    std::string current;
    for (const char c : text) {
        if (c != separator) {
            current += c;
            continue;
        }
        if (!current.empty()) tokens.push_back(std::move(current));
        current.clear();
        tokens.emplace_back(1, separator);
    }
    if (!current.empty()) tokens.push_back(std::move(current));
}

std::string TrimBlanks(const std::string& text)
{
    // Only the space character is trimmed; tabs and other white space stay in the name.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string NormalizeDirectoryAs(std::string_view text, PathForm form)
{
    std::vector<std::string> tokens;
    SplitDirectoryAs(text, form, tokens);
    // No tokens gives an empty directory, which SplitPath and SetPart then treat as no directory
    // part at all.
    if (tokens.empty()) return {};
    const char separator = SeparatorOf(form);
    std::string result;
    // A relative POSIX directory stays relative: rooting it would name
    // another place.
    if (form == PathForm::Windows || text.front() == '/') result += separator;
    for (const std::string& token : tokens) {
        if (IsSeparatorToken(token, form)) continue;
        // Windows drops blanks around names; on Linux they belong to the name.
        result += form == PathForm::Windows ? TrimBlanks(token) : token;
        result += separator;
    }
    return result;
}

// Concatenates the half-open token range [begin, end); an empty range gives an empty text.
std::string Join(const std::vector<std::string>& tokens, std::size_t begin, std::size_t end)
{
    std::string text;
    for (std::size_t i = begin; i < end; ++i) text += tokens[i];
    return text;
}

// A null text is not absolute, and only a leading "/" counts, so "D:\x" and "\\srv\s" fail here.
bool IsAbsolute(const char* text) { return text != nullptr && text[0] == '/'; }

// File-system operations take absolute POSIX paths only; a UNC path names a
// share this system cannot reach.
bool Refuse(const char* text)
{
    // Always returns false, so callers can return its result directly after it has set the last
    // error.
    const bool unc = text != nullptr && std::string_view(text).starts_with("\\\\");
    SetLastError(unc ? ERROR_BAD_NETPATH : ERROR_PATH_NOT_FOUND);
    return false;
}

bool IsDirectoryPath(const std::string& path)
{
    struct stat info {};
    // stat follows links, so a link to a directory counts as a directory here.
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Logs an error entry and keeps the thread's last error as it was.
template <typename... Pieces>
void LogPathError(Pieces&&... pieces)
{
    const DWORD error = GetLastError();
    GoLogErrorText(std::forward<Pieces>(pieces)...);
    SetLastError(error);
}

bool FailErrno(int err)
{
    // Returns false so that a test such as "call() == 0 || FailErrno(errno)" gives the overall
    // result.
    vmplat::SetLastErrorFromErrno(err);
    return false;
}

std::string PathFromVariable(const char* variable, std::initializer_list<const char*> folders)
{
    // Example: HOME "/home/u" with the folder "cfg" gives "/home/u/cfg/"; a null folder adds only
    // a separator, and the doubled separator collapses when SetPath normalizes the directory.
    const char* value = variable != nullptr ? std::getenv(variable) : nullptr;
    if (value == nullptr || *value == '\0') return {};
    std::string text = value;
    const char separator = SeparatorOf(FormOf(text));
    if (text.back() != separator) text += separator;
    for (const char* folder : folders) {
        text += folder != nullptr ? folder : "";
        text += separator;
    }
    return text;
}

}  // namespace

CGoPath::CGoPath(const char* path) { SetPath(path); }

CGoPath::CGoPath(const char* variable, const char* folder) { SetPath(PathFromVariable(variable, {folder}).c_str()); }

CGoPath::CGoPath(const char* variable, const char* folder1, const char* folder2)
{
    SetPath(PathFromVariable(variable, {folder1, folder2}).c_str());
}

int CGoPath::SetPath(const char* path)
{
    // Every part is overwritten, including parts the new text lacks, because SplitPath writes each
    // output and clears the flags of empty parts.
    m_flags = SplitPath(path, &m_drive, &m_server, &m_share, &m_directory, &m_name, &m_extension);
    return m_flags;
}

int CGoPath::SplitPath(const char* text, std::string* drive, std::string* server, std::string* share,
                       std::string* directory, std::string* name, std::string* extension)
{
    // A null text is parsed as an empty one.
    const std::string_view input = text != nullptr ? std::string_view(text) : std::string_view();
    const PathForm form = FormOf(input);
    const std::vector<std::string> tokens = Tokenize(input, form);
    std::size_t begin = 0;
    std::size_t end = tokens.size();

    // Name and extension: the final component; its last dot starts the
    // extension. A component of dots only ("." or "..") is all name.
    std::size_t last = end;
    while (last > begin && !IsStopToken(tokens[last - 1], form)) --last;
    // The test last < end requires a non-empty final component; "..", for example, is all dots, so
    // it becomes the name with no extension.
    const bool dotsOnly = last < end && std::all_of(tokens.begin() + static_cast<std::ptrdiff_t>(last), tokens.end(),
                                                    [](const std::string& t) { return t == "."; });
    std::string namePart;
    std::string extensionPart;
    std::size_t dot = end;
    // The last dot wins: "a..b" gives name "a." and extension "b"; ".profile" gives an empty name
    // and extension "profile"; "file." gives name "file" and an empty extension with no flag.
    if (!dotsOnly) {
        for (std::size_t i = end; i > last; --i) {
            if (tokens[i - 1] == ".") {
                dot = i - 1;
                break;
            }
        }
    }
    if (dot != end) {
        namePart = Join(tokens, last, dot);
        extensionPart = Join(tokens, dot + 1, end);
    } else {
        namePart = Join(tokens, last, end);
    }
    // From here on the tokens that remain hold only the root and directory; a trailing separator
    // or drive colon stays in that range.
    end = last;

    // UNC: two backslashes, the server up to the next backslash, and the
    // share only when a backslash follows it too.
    std::string serverPart;
    std::string sharePart;
    std::string drivePart;
    const auto gather = [&](std::string& part) {
        while (begin < end && !IsSeparatorToken(tokens[begin], form)) part += tokens[begin++];
    };
    // Trace: "\\srv\share\x.txt" gives server "srv", share "share" and directory "\". With "\\srv"
    // alone only the server is set, and IsUNC, which needs both parts, stays false.
    if (form == PathForm::Windows && end - begin >= 3 && tokens[begin] == "\\" && tokens[begin + 1] == "\\") {
        begin += 2;
        gather(serverPart);
        if (begin < end && tokens[begin] == "\\") {
            ++begin;
            gather(sharePart);
        }
    } else if (form == PathForm::Windows && end - begin >= 2 && tokens[begin].size() == 1 && tokens[begin + 1] == ":") {
        drivePart = tokens[begin];
        begin += 2;
    }
    const std::string directoryPart = NormalizeDirectoryAs(Join(tokens, begin, end), form);

    int flags = 0;
    // A part's flag is set only when it is non-empty, but the output is written even when empty,
    // so a reused string never keeps old content.
    const auto store = [&flags](std::string* out, std::string part, int flag) {
        if (!part.empty()) flags |= flag;
        if (out != nullptr) *out = std::move(part);
    };
    store(drive, std::move(drivePart), kDrive);
    store(server, std::move(serverPart), kServer);
    store(share, std::move(sharePart), kShare);
    store(directory, directoryPart, kDirectory);
    store(name, std::move(namePart), kName);
    store(extension, std::move(extensionPart), kExtension);
    return flags;
}

void CGoPath::SplitDirectory(const char* text, std::vector<std::string>& tokens)
{
    const std::string_view input = text != nullptr ? std::string_view(text) : std::string_view();
    SplitDirectoryAs(input, FormOf(input), tokens);
}

std::string CGoPath::NormalizeDirectory(const char* text)
{
    const std::string_view input = text != nullptr ? std::string_view(text) : std::string_view();
    return NormalizeDirectoryAs(input, FormOf(input));
}

char CGoPath::Separator() const
{
    // A normalized directory always ends with its separator.
    return HasDirectory() ? m_directory.back() : '\\';
}

// Trace: directory "/a/b/", name "c" and extension "txt" give "/a/b/c.txt"; drive "D", directory
// "\d\" and name "f" give "D:\d\f".
std::string CGoPath::GetPath() const
{
    std::string text;
    if (IsUNC()) {
        text = GetUNCRoot();
    } else if (HasDrive()) {
        text = m_drive + ":";
    }
    if (HasDirectory()) {
        if (m_directory.back() == '\\' && m_directory.front() != '\\') text += '\\';
        text += m_directory;
    }
    const char separator = Separator();
    if (HasName()) {
        // The separator is placed only between a non-empty prefix and the name, so a name alone
        // stays relative. A drive without a directory gets the default "\": drive "D" and name "f"
        // give "D:\f".
        if (!text.empty() && text.back() != separator) text += separator;
        text += m_name;
    }
    // Always a dot: ".profile" and "a..b" must come back as they were.
    if (HasExtension()) text += '.' + m_extension;
    return text;
}

std::string CGoPath::GetUNCRoot() const { return IsUNC() ? "\\\\" + m_server + "\\" + m_share : std::string(); }

void CGoPath::SetPart(std::string& part, int flag, std::string text)
{
    part = std::move(text);
    // Keeps every Has method true exactly when its part is non-empty; setting an empty or null
    // text removes the part.
    m_flags = part.empty() ? (m_flags & ~flag) : (m_flags | flag);
}

void CGoPath::SetDrive(const char* drive) { SetPart(m_drive, kDrive, drive != nullptr ? drive : ""); }

void CGoPath::SetServer(const char* server) { SetPart(m_server, kServer, server != nullptr ? server : ""); }

void CGoPath::SetShare(const char* share) { SetPart(m_share, kShare, share != nullptr ? share : ""); }

void CGoPath::SetDirectory(const char* directory) { SetPart(m_directory, kDirectory, NormalizeDirectory(directory)); }

void CGoPath::SetName(const char* name) { SetPart(m_name, kName, name != nullptr ? name : ""); }

void CGoPath::SetExtension(const char* extension)
{
    SetPart(m_extension, kExtension, extension != nullptr ? extension : "");
}

std::string CGoPath::GetFileName() const { return HasExtension() ? m_name + '.' + m_extension : m_name; }

void CGoPath::SetFileName(const char* text)
{
    // Only the name and extension of the text are taken; any directory or drive in it is
    // discarded, so "x/y.z" sets name "y" and extension "z".
    std::string name;
    std::string extension;
    SplitPath(text, nullptr, nullptr, nullptr, nullptr, &name, &extension);
    SetPart(m_name, kName, std::move(name));
    SetPart(m_extension, kExtension, std::move(extension));
}

void CGoPath::GetDirectoryParts(std::vector<std::string>& parts) const
{
    parts.clear();
    if (!HasDirectory()) return;
    // FormOf on the stored directory recovers its separator: "/a/b/" gives "a", "b", and
    // "\dir\sub\" gives "dir", "sub".
    const PathForm form = FormOf(m_directory);
    std::vector<std::string> tokens;
    SplitDirectoryAs(m_directory, form, tokens);
    for (std::string& token : tokens) {
        if (!IsSeparatorToken(token, form)) parts.push_back(std::move(token));
    }
}

std::string CGoPath::GetFolderPath() const
{
    // A copy is edited, so this object keeps its name and extension.
    CGoPath folder(*this);
    folder.SetName(nullptr);
    folder.SetExtension(nullptr);
    return folder.GetPath();
}

bool CGoPath::Exists(const char* text)
{
    // A relative, drive or UNC path is never probed; it fails with the last error set by Refuse.
    if (!IsAbsolute(text)) return Refuse(text);
    return vmplat::GetFileAttributes(text) != INVALID_FILE_ATTRIBUTES;
}

bool CGoPath::FileExists() const
{
    // A dot file such as ".profile" has an extension but no name.
    if (!HasName() && !HasExtension()) return false;
    return Exists(GetPath().c_str());
}

bool CGoPath::DirectoryExists() const { return Exists(GetFolderPath().c_str()); }

bool CGoPath::EnsureExists() const
{
    if (IsUNC()) {
        // Linux has no per-user connection to a network share.
        const std::string root = GetUNCRoot();
        SetLastError(ERROR_BAD_NETPATH);
        LogPathError("WNetAddConnection2 ", root, " Result : ", ERROR_BAD_NETPATH);
        return false;
    }

    // With a drive the root is "D:\", and a relative directory leaves the root empty. Neither is
    // absolute, so the Exists check below fails and logs for both.
    std::string root;
    if (HasDrive()) {
        root = m_drive + ":\\";
    } else if (HasDirectory() && m_directory.front() == '/') {
        root = "/";
    }
    if (!Exists(root.c_str())) {
        LogPathError("Path doesn't exist : ", root);
        return false;
    }
    if (!HasDirectory()) return true;

    const char separator = Separator();
    std::vector<std::string> parts;
    GetDirectoryParts(parts);
    std::string path = root;
    // Trace: "/tmp/a/b/" checks "/tmp", then "/tmp/a", then "/tmp/a/b", creating each level that
    // is missing; mkdir's 0777 is reduced by the process umask.
    for (const std::string& part : parts) {
        path += part;
        // Another process may create the level at the same moment.
        if (!IsDirectoryPath(path) && ::mkdir(path.c_str(), 0777) != 0 && !(errno == EEXIST && IsDirectoryPath(path))) {
            vmplat::SetLastErrorFromErrno(errno == EEXIST ? ENOTDIR : errno);
            LogPathError("Cannot create directory : ", path);
            return false;
        }
        path += separator;
    }
    return true;
}

bool CGoPath::DeleteFiles() const
{
    const std::string folder = GetFolderPath();
    // Examples: name "*" and extension "log" give "*.log". Name "a" without an extension gives
    // "a.", which the enumerator matches only against "a" with no dot.
    const std::string pattern = m_name + "." + m_extension;
    CGoFileFind find(folder.c_str());
    bool more = find.FindFile(pattern.c_str());
    // Once anything matches, the result is true, even if some deletions fail; those failures are
    // only logged.
    if (!more) return false;
    while (more) {
        // FindNextFile must come before the entry is read, because the enumerator makes the entry
        // valid only then.
        more = find.FindNextFile();
        if (find.IsDirectory() || find.IsDots()) continue;
        const std::string file = find.GetFilePath();
        // A link has no attributes of its own: changing them would change
        // the file it points to.
        if (!find.IsSymbolicLink() && !vmplat::SetFileAttributes(file, FILE_ATTRIBUTE_NORMAL)) {
            LogPathError("Unable to remove read-only attribute for file: ", file);
            continue;
        }
        if (::unlink(file.c_str()) != 0) {
            vmplat::SetLastErrorFromErrno(errno);
            LogPathError("Unable to delete file: ", file);
        }
    }
    return true;
}

bool CGoPath::DeleteDirectory() const { return DeleteTree(GetFolderPath().c_str()); }

bool CGoPath::DeleteTree(const char* directory)
{
    if (!IsAbsolute(directory)) return Refuse(directory);
    std::string folder = directory;
    while (folder.size() > 1 && folder.back() == '/') folder.pop_back();

    struct stat info {};
    // lstat rather than stat, so a link in place of the directory is examined as itself.
    if (::lstat(folder.c_str(), &info) != 0) return FailErrno(errno);
    // A link standing for the tree is removed itself; the tree it points to
    // belongs to somebody else.
    if (S_ISLNK(info.st_mode)) return ::unlink(folder.c_str()) == 0 || FailErrno(errno);
    struct stat root {};
    // The root is recognized by device and inode, not by text, so any spelling of it, such as "/."
    // or "/..", is refused with ERROR_ACCESS_DENIED.
    if (::stat("/", &root) == 0 && root.st_dev == info.st_dev && root.st_ino == info.st_ino) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }

    {
        // The enumerator exists only inside this block, so its directory stream is released before
        // rmdir runs. The trailing "/" meets its rule that root ends with a separator.
        CGoFileFind find((folder + '/').c_str());
        bool more = find.FindFile("*.*");
        while (more) {
            more = find.FindNextFile();
            if (find.IsDots()) continue;
            if (find.IsDirectory()) {
                // The first subtree that fails ends the whole deletion with that subtree's error,
                // and the remaining entries are left in place.
                if (!DeleteTree(find.GetDirectoryPath().c_str())) return false;
                continue;
            }
            const std::string file = find.GetFilePath();
            // A file whose attribute cannot change is left; the folder's
            // removal then fails.
            if (!find.IsSymbolicLink() && !vmplat::SetFileAttributes(file, FILE_ATTRIBUTE_NORMAL)) continue;
            if (::unlink(file.c_str()) != 0) return FailErrno(errno);
        }
    }
    // rmdir removes only an empty directory, so any entry that was left behind makes this step
    // fail with its errno.
    return ::rmdir(folder.c_str()) == 0 || FailErrno(errno);
}
