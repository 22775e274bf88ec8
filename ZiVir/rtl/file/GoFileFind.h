// A small directory enumerator: the entries of one folder whose names match a
// wildcard pattern ("*" any text, "?" any one character; "*.*" matches every
// name, also one without a dot, and a pattern ending in "." matches names
// without a dot, as on Windows). Names compare exactly, as the file system
// does.
//
//     CGoFileFind find("/some/folder/");
//     bool more = find.FindFile("*.tmp");
//     while (more) {
//         more = find.FindNextFile();
//         ...look at the found entry...
//     }
//
// The found entry is valid only after the first FindNextFile. Symbolic links
// are reported as links, never as what they point to.
#pragma once

#include "platform/DirStream.h"
#include "platform/WinTypes.h"

#include <dirent.h>
#include <memory>
#include <string>

// One entry as the enumerator reports it. Times are 100-ns units since
// 1601-01-01 UTC, the FILETIME count.
struct GoFindData {
    DWORD attributes = 0;
    ULONGLONG creationTime = 0;
    ULONGLONG lastAccessTime = 0;
    ULONGLONG lastWriteTime = 0;
    DWORD fileSizeHigh = 0;
    DWORD fileSizeLow = 0;
    bool symbolicLink = false;
    std::string fileName;
};

class CGoFileFind {
public:
    // root: the folder, ending with a separator, put in front of every
    // pattern and every found name.
    explicit CGoFileFind(const char* root);
    ~CGoFileFind();
    CGoFileFind(const CGoFileFind&) = delete;
    CGoFileFind& operator=(const CGoFileFind&) = delete;

    // Starts an enumeration of root + pattern ("*.*" when null or empty); true
    // when at least one entry matches. A root that is not an absolute path is
    // refused (ERROR_PATH_NOT_FOUND).
    bool FindFile(const char* pattern = nullptr);
    // Makes the next entry the found one; true when yet another follows.
    bool FindNextFile();
    void Close();

    bool IsDirectory() const;
    // A directory named "." or "..".
    bool IsDots() const;
    bool IsSymbolicLink() const;
    // root + found name, and the same with a separator after it.
    std::string GetFilePath() const;
    std::string GetDirectoryPath() const;
    ULONGLONG GetCreationTime() const;
    ULONGLONG GetLastAccessTime() const;
    ULONGLONG GetLastWriteTime() const;
    double GetLength() const;

private:
    // Reads directory entries up to the next one that matches the pattern.
    bool ReadMatch(GoFindData& entry);

    std::unique_ptr<GoFindData> m_found;
    std::unique_ptr<GoFindData> m_next;
    vmplat::DirPtr m_dir;
    bool m_hasNext = false;
    std::string m_root;
    std::string m_pattern;
};
