// A file path taken apart into six parts: a drive letter, or the server and
// share of a UNC path, a directory, a file name and an extension. Parses a
// path text, edits single parts, joins them back, tests for existence,
// creates a missing directory chain and deletes files or directory trees.
//
// Two kinds of text are understood. A POSIX path ("/a/b/c.txt", or a relative
// one whose only separator is "/") is separated by "/" alone and has neither
// drive nor UNC parts. A Windows path (with a drive "D:", the UNC form
// "\\server\share", or only backslashes as separators) is separated by "\"
// alone; a "/" in it is an ordinary character. Either way the directory ends
// with its separator, and GetPath rebuilds the text with the same separator.
//
// Texts are UTF-8. The file-system operations work on absolute POSIX paths
// only: a relative path, a drive path and a UNC path name nothing here and
// are refused rather than resolved against some current folder.
#pragma once

#include <string>
#include <vector>

class CGoPath {
public:
    // The part flags.
    static constexpr int kDrive = 1;
    static constexpr int kServer = 2;
    static constexpr int kShare = 4;
    static constexpr int kDirectory = 8;
    static constexpr int kName = 16;
    static constexpr int kExtension = 32;

    CGoPath() = default;
    explicit CGoPath(const char* path);
    // The value of the environment variable followed by the folders, each
    // ending with a separator; an unset or empty variable gives an empty path.
    CGoPath(const char* variable, const char* folder);
    CGoPath(const char* variable, const char* folder1, const char* folder2);

    // Replaces every part with those of the text; returns the flags.
    int SetPath(const char* path);
    std::string GetPath() const;
    // "\\server\share" for a UNC path, else empty.
    std::string GetUNCRoot() const;
    bool IsUNC() const { return (m_flags & (kServer | kShare)) == (kServer | kShare); }

    bool HasDrive() const { return (m_flags & kDrive) != 0; }
    const std::string& GetDrive() const { return m_drive; }
    void SetDrive(const char* drive);
    bool HasServer() const { return (m_flags & kServer) != 0; }
    const std::string& GetServer() const { return m_server; }
    void SetServer(const char* server);
    bool HasShare() const { return (m_flags & kShare) != 0; }
    const std::string& GetShare() const { return m_share; }
    void SetShare(const char* share);
    bool HasDirectory() const { return (m_flags & kDirectory) != 0; }
    const std::string& GetDirectory() const { return m_directory; }
    // Stores NormalizeDirectory of the text.
    void SetDirectory(const char* directory);
    bool HasName() const { return (m_flags & kName) != 0; }
    const std::string& GetName() const { return m_name; }
    void SetName(const char* name);
    bool HasExtension() const { return (m_flags & kExtension) != 0; }
    const std::string& GetExtension() const { return m_extension; }
    void SetExtension(const char* extension);

    // Name and extension joined by a dot.
    std::string GetFileName() const;
    // Takes over the name and extension of the text parsed as a whole path.
    void SetFileName(const char* text);
    // The directory's level names in order, without separators.
    void GetDirectoryParts(std::vector<std::string>& parts) const;

    // The parser; every output may be null. Returns the flags.
    static int SplitPath(const char* text, std::string* drive, std::string* server, std::string* share,
                         std::string* directory, std::string* name, std::string* extension);
    // The level names and a token of its own for every separator, in order;
    // empty names are left out.
    static void SplitDirectory(const char* text, std::vector<std::string>& tokens);
    // The directory with a separator after every level name (and before the
    // first for a Windows text or an absolute POSIX one). Windows level names
    // lose their leading and trailing blanks, as Windows drops them too.
    static std::string NormalizeDirectory(const char* text);

    // Whether a file or directory exists at the absolute path.
    static bool Exists(const char* text);
    // False without a file name, else Exists of the whole path.
    bool FileExists() const;
    // Exists of the path without name and extension.
    bool DirectoryExists() const;
    // Creates the missing levels of the directory, logging what fails.
    bool EnsureExists() const;
    // Deletes the files matching name + "." + extension in the directory
    // (wildcards allowed), read-only ones included; false when none matches.
    bool DeleteFiles() const;
    // DeleteTree of the path without name and extension.
    bool DeleteDirectory() const;
    // Deletes the directory with everything in it. Symbolic links inside are
    // removed themselves, never followed; a link in place of the directory is
    // removed alone. The file-system root is never deleted.
    static bool DeleteTree(const char* directory);

private:
    void SetPart(std::string& part, int flag, std::string text);
    char Separator() const;
    // The path without name and extension.
    std::string GetFolderPath() const;

    int m_flags = 0;
    std::string m_drive;
    std::string m_server;
    std::string m_share;
    std::string m_directory;
    std::string m_name;
    std::string m_extension;
};
