/*
 * Lists the entries of one absolute folder whose names match a wildcard pattern under Windows
 * rules, and describes each in Windows terms: attributes from the mode bits, times as
 * 100-nanosecond ticks since 1601, and the size as two 32-bit halves. FindFile opens the folder
 * and reads ahead to the first match. Each FindNextFile makes the read-ahead entry current and
 * reads the next one, so it returns false when the entry it just made current is the last. The
 * accessors describe the current entry; with none, they give zero or the root.
 */
#include "ZiVir/rtl/file/GoFileFind.h"

#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <utility>

namespace {

constexpr DWORD kErrorNoMoreFiles = 18;
constexpr DWORD kAttributeReparsePoint = 0x00000400u;
constexpr std::int64_t kSecondsFrom1601To1970 = 11644473600LL;

// "*" and "?" only: brackets and backslashes are ordinary characters in file
// names and must match themselves. "?" stands for one character as the
// name's wide text has it (a byte that is not part of UTF-8 counts alone).
bool MatchWildcards(std::string_view name, std::string_view pattern)
{
    std::size_t n = 0;
    std::size_t p = 0;
    std::size_t starPattern = std::string_view::npos;
    std::size_t starName = 0;
    while (n < name.size()) {
        // A star records where to resume: the pattern just after it and the name position from
        // which it may start absorbing characters.
        if (p < pattern.size() && pattern[p] == '*') {
            starPattern = ++p;
            starName = n;
        } else if (p < pattern.size() && pattern[p] == '?') {
            // "?" skips a whole UTF-8 character, not one byte.
            n += vmplat::Utf8CharLength(name, n);
            ++p;
        } else if (p < pattern.size() && pattern[p] == name[n]) {
            ++n;
            ++p;
        } else if (starPattern != std::string_view::npos) {
            // Let the last star take one more character and try again.
            starName += vmplat::Utf8CharLength(name, starName);
            // With name "ab.c" and pattern "*.c", 'a' fails to match '.', so the star takes "a",
            // then "ab", until ".c" matches the rest.
            n = starName;
            p = starPattern;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// Windows' rules on top: a final ".*" or "." also matches a name that has no
// dot at all, so "*.*" matches every name and "name." matches "name".
bool MatchesPattern(std::string_view name, std::string_view pattern)
{
    if (MatchWildcards(name, pattern)) return true;
    if (name.find('.') != std::string_view::npos) return false;
    // For "readme" and "*.*" the plain match fails because the name has no dot, so "readme" is
    // retried against "*" and matches.
    if (pattern.ends_with(".*")) return MatchWildcards(name, pattern.substr(0, pattern.size() - 2));
    if (pattern.ends_with('.')) return MatchWildcards(name, pattern.substr(0, pattern.size() - 1));
    return false;
}

ULONGLONG FileTimeOfStatx(const struct statx_timestamp& time)
{
    const std::int64_t seconds = time.tv_sec + kSecondsFrom1601To1970;
    // Times before 1601 clamp to 0. For example, tv_sec 0 and tv_nsec 500 give 11644473600 ×
    // 10000000 + 5 = 116444736000000005.
    if (seconds < 0) return 0;
    return static_cast<ULONGLONG>(seconds) * 10000000u + time.tv_nsec / 100u;
}

bool IsDotsName(std::string_view name) { return name == "." || name == ".."; }

void Fill(GoFindData& entry, const char* name, const struct statx& info)
{
    entry.fileName = name;
    entry.symbolicLink = S_ISLNK(info.stx_mode);
    DWORD attributes = 0;
    if (S_ISDIR(info.stx_mode)) attributes |= FILE_ATTRIBUTE_DIRECTORY;
    if (entry.symbolicLink) {
        attributes |= kAttributeReparsePoint;
    } else if ((info.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (name[0] == '.' && !IsDotsName(name)) attributes |= FILE_ATTRIBUTE_HIDDEN;
    // An entry with no other attribute reports FILE_ATTRIBUTE_NORMAL, never 0.
    entry.attributes = attributes != 0 ? attributes : FILE_ATTRIBUTE_NORMAL;
    entry.lastAccessTime = FileTimeOfStatx(info.stx_atime);
    entry.lastWriteTime = FileTimeOfStatx(info.stx_mtime);
    // When the file system reports no birth time, the creation time is the last write time.
    entry.creationTime = (info.stx_mask & STATX_BTIME) != 0 ? FileTimeOfStatx(info.stx_btime) : entry.lastWriteTime;
    entry.fileSizeHigh = static_cast<DWORD>(info.stx_size >> 32);
    entry.fileSizeLow = static_cast<DWORD>(info.stx_size);
}

}  // namespace

CGoFileFind::CGoFileFind(const char* root) : m_root(root != nullptr ? root : "") {}

CGoFileFind::~CGoFileFind() = default;

bool CGoFileFind::FindFile(const char* pattern)
{
    // Any earlier search is dropped, so FindFile can be repeated on one object.
    Close();
    // A relative root would depend on the process's current folder.
    if (m_root.empty() || m_root.front() != '/') {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    m_pattern = (pattern != nullptr && *pattern != '\0') ? pattern : "*.*";
    DIR* dir = ::opendir(m_root.c_str());
    if (dir == nullptr) {
        vmplat::SetLastErrorFromErrno(errno);
        return false;
    }
    m_dir.reset(dir);
    m_next = std::make_unique<GoFindData>();
    if (!ReadMatch(*m_next)) {
        const DWORD error = GetLastError();
        Close();
        // An empty match list reads as ERROR_FILE_NOT_FOUND; other read errors pass through
        // unchanged.
        SetLastError(error == kErrorNoMoreFiles ? ERROR_FILE_NOT_FOUND : error);
        return false;
    }
    m_hasNext = true;
    return true;
}

bool CGoFileFind::FindNextFile()
{
    if (!m_dir || !m_hasNext) return false;
    std::swap(m_found, m_next);
    // After the first swap m_next is empty, because m_found started empty, so it gets a fresh
    // entry; later swaps hand it the previous current one.
    if (!m_next) m_next = std::make_unique<GoFindData>();
    m_hasNext = ReadMatch(*m_next);
    return m_hasNext;
}

void CGoFileFind::Close()
{
    m_found.reset();
    m_next.reset();
    m_dir.reset();
    m_hasNext = false;
}

bool CGoFileFind::ReadMatch(GoFindData& entry)
{
    while (true) {
        // readdir returns null both at the end and on error; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* item = ::readdir(m_dir.get());
        if (item == nullptr) {
            if (errno != 0) {
                vmplat::SetLastErrorFromErrno(errno);
            } else {
                SetLastError(kErrorNoMoreFiles);
            }
            return false;
        }
        if (!MatchesPattern(item->d_name, m_pattern)) continue;
        struct statx info {};
        // Links are looked at themselves, never followed.
        if (::statx(::dirfd(m_dir.get()), item->d_name, AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_BTIME, &info) !=
            0) {
            continue;  // removed since the folder was read
        }
        Fill(entry, item->d_name, info);
        return true;
    }
}

bool CGoFileFind::IsDirectory() const { return m_found && (m_found->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0; }

bool CGoFileFind::IsDots() const { return IsDirectory() && IsDotsName(m_found->fileName); }

bool CGoFileFind::IsSymbolicLink() const { return m_found && m_found->symbolicLink; }

// The root and the name are joined directly, with no separator added.
std::string CGoFileFind::GetFilePath() const { return m_found ? m_root + m_found->fileName : m_root; }

std::string CGoFileFind::GetDirectoryPath() const { return GetFilePath() + '/'; }

ULONGLONG CGoFileFind::GetCreationTime() const { return m_found ? m_found->creationTime : 0; }

ULONGLONG CGoFileFind::GetLastAccessTime() const { return m_found ? m_found->lastAccessTime : 0; }

ULONGLONG CGoFileFind::GetLastWriteTime() const { return m_found ? m_found->lastWriteTime : 0; }

double CGoFileFind::GetLength() const
{
    if (!m_found) return 0.0;
    // High 1 and low 5 give 4294967301.0; a double keeps sizes exact up to 2^53 bytes.
    return static_cast<double>(m_found->fileSizeHigh) * 4294967296.0 + static_cast<double>(m_found->fileSizeLow);
}
