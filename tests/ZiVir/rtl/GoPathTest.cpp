// covers GoPath and the directory enumerator (GoFileFind)
#include "ZiVir/rtl/file/GoPath.h"

#include "ZiVir/rtl/file/GoFileFind.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "platform/FileAttributes.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One parse expectation: the input text, each part SetPath should extract, the flags it returns,
// and the text GetPath rebuilds from the parts.
struct ParseCase {
    const char* text;
    const char* drive;
    const char* server;
    const char* share;
    const char* directory;
    const char* name;
    const char* extension;
    int flags;
    const char* rebuilt;
};

TEST(GoPath, ParseAndRebuild)
{
    // The flags have one bit for each non-empty part: drive 1, server 2, share 4, directory 8,
    // name 16, extension 32. For example, 57 = 1+8+16+32 for drive, directory, name and extension.
    // The extension is the text after the last dot, so ".profile" has only an extension and "a..b"
    // has the name "a.". A backslash-style relative directory gains a leading backslash, while a
    // slash-style one stays relative. Repeated slashes collapse to one. Once a path uses slashes,
    // backslash and colon are ordinary characters.
    const ParseCase cases[] = {
        {"D:\\Dir\\Sub\\file.txt", "D", "", "", "\\Dir\\Sub\\", "file", "txt", 57, "D:\\Dir\\Sub\\file.txt"},
        {"\\\\server\\data\\in\\x.xml", "", "server", "data", "\\in\\", "x", "xml", 62, "\\\\server\\data\\in\\x.xml"},
        {"\\\\my.host.lan\\data\\x", "", "my.host.lan", "data", "\\", "x", "", 30, "\\\\my.host.lan\\data\\x"},
        // The share is one only when a backslash follows it; a lone server is
        // lost in the rebuild.
        {"\\\\server\\share", "", "server", "", "", "share", "", 18, "share"},
        {"\\\\server\\share\\", "", "server", "share", "\\", "", "", 14, "\\\\server\\share\\"},
        {"file.txt", "", "", "", "", "file", "txt", 48, "file.txt"},
        {"dir\\file.txt", "", "", "", "\\dir\\", "file", "txt", 56, "\\dir\\file.txt"},
        {"archive.tar.gz", "", "", "", "", "archive.tar", "gz", 48, "archive.tar.gz"},
        {"D:\\x\\a/b.txt", "D", "", "", "\\x\\", "a/b", "txt", 57, "D:\\x\\a/b.txt"},  // "/" is a character
        {"file.", "", "", "", "", "file", "", 16, "file"},
        {".profile", "", "", "", "", "", "profile", 32, ".profile"},
        {"a..b", "", "", "", "", "a.", "b", 48, "a..b"},
        {"/a/b/c.txt", "", "", "", "/a/b/", "c", "txt", 56, "/a/b/c.txt"},
        {"/home/u/.config", "", "", "", "/home/u/", "", "config", 40, "/home/u/.config"},
        {"/a/b/", "", "", "", "/a/b/", "", "", 8, "/a/b/"},
        {"/", "", "", "", "/", "", "", 8, "/"},
        {"//a///b/c", "", "", "", "/a/b/", "c", "", 24, "/a/b/c"},
        {"/x/my file\\v1.2:z.gz", "", "", "", "/x/", "my file\\v1.2:z", "gz", 56, "/x/my file\\v1.2:z.gz"},
        {"/tmp/..", "", "", "", "/tmp/", "..", "", 24, "/tmp/.."},
        {"rel/sub/f.txt", "", "", "", "rel/sub/", "f", "txt", 56, "rel/sub/f.txt"},  // stays relative
        {"", "", "", "", "", "", "", 0, ""},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        CGoPath path;
        EXPECT_EQ(c.flags, path.SetPath(c.text));
        EXPECT_EQ(c.drive, path.GetDrive());
        EXPECT_EQ(c.server, path.GetServer());
        EXPECT_EQ(c.share, path.GetShare());
        EXPECT_EQ(c.directory, path.GetDirectory());
        EXPECT_EQ(c.name, path.GetName());
        EXPECT_EQ(c.extension, path.GetExtension());
        EXPECT_EQ(c.rebuilt, path.GetPath());
        // IsUNC needs both bits 2 and 4. "\\server\share" has no trailing backslash, so it has no
        // share and is not UNC.
        EXPECT_EQ((c.flags & (CGoPath::kServer | CGoPath::kShare)) == 6, path.IsUNC());

        // The parser alone gives the same parts.
        std::string drive, directory, name;
        // The static parser takes null for any part the caller doesn't want, and still returns the
        // flags for all parts.
        EXPECT_EQ(c.flags, CGoPath::SplitPath(c.text, &drive, nullptr, nullptr, &directory, &name, nullptr));
        EXPECT_EQ(c.directory, directory);
    }
    // The UNC root is server and share without a trailing backslash. It is empty when the path has
    // no server or share.
    EXPECT_EQ("\\\\server\\data", CGoPath("\\\\server\\data\\in\\x.xml").GetUNCRoot());
    EXPECT_EQ("", CGoPath("D:\\x").GetUNCRoot());
}

TEST(GoPath, DirectoryNormalizingAndSplitting)
{
    // Backslash-style levels are trimmed of blanks and wrapped in a leading and trailing
    // backslash. Slash-style text keeps its blanks and its relative start, and gains only a
    // trailing slash. Empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {" a \\ b ", "\\a\\b\\"},
        {"a\\ \\b", "\\a\\\\b\\"},  // a level of blanks only stays as an empty level
        {"\\", "\\"},
        {"", ""},
        {"a", "\\a\\"},
        {"/ a /b", "/ a /b/"},  // blanks belong to Linux names
        {"a/b", "a/b/"},
    };
    for (const auto& [text, normalized] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(normalized, CGoPath::NormalizeDirectory(text));
        CGoPath path;
        path.SetDirectory(text);
        EXPECT_EQ(normalized, path.GetDirectory());
        // HasDirectory is true exactly when the normalized directory is non-empty.
        EXPECT_EQ(*normalized != '\0', path.HasDirectory());
    }

    // The vector starts with a stale entry to show that SplitDirectory replaces the contents. Each
    // separator is its own token, and a doubled backslash yields two separator tokens with no
    // empty level between them.
    std::vector<std::string> tokens = {"stale"};
    CGoPath::SplitDirectory("\\a\\\\b", tokens);
    EXPECT_EQ((std::vector<std::string>{"\\", "a", "\\", "\\", "b"}), tokens);
    CGoPath::SplitDirectory("/a/b/", tokens);
    EXPECT_EQ((std::vector<std::string>{"/", "a", "/", "b", "/"}), tokens);

    // GetDirectoryParts keeps only level names, without separators, for both styles. A path with
    // no directory leaves the vector empty.
    std::vector<std::string> parts = {"stale"};
    CGoPath("D:\\one\\two\\f.txt").GetDirectoryParts(parts);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), parts);
    CGoPath("/one/two/").GetDirectoryParts(parts);
    EXPECT_EQ((std::vector<std::string>{"one", "two"}), parts);
    CGoPath("f.txt").GetDirectoryParts(parts);
    EXPECT_TRUE(parts.empty());
}

TEST(GoPath, EditingParts)
{
    // SetFileName drops any directory in its argument and splits the rest at the last dot. The
    // path's own drive and directory stay as they were.
    CGoPath path("D:\\Dir\\old.txt");
    path.SetFileName("x\\y\\report.final.pdf");
    EXPECT_EQ("report.final", path.GetName());
    EXPECT_EQ("pdf", path.GetExtension());
    EXPECT_EQ("D:\\Dir\\report.final.pdf", path.GetPath());
    EXPECT_EQ("report.final.pdf", path.GetFileName());

    path.SetFileName("noext");
    EXPECT_FALSE(path.HasExtension());
    EXPECT_EQ("noext", path.GetFileName());

    // With an empty name and an extension, the file name rebuilds as just the dot and the
    // extension.
    path.SetName("");
    EXPECT_FALSE(path.HasName());
    path.SetExtension("cfg");
    EXPECT_EQ(".cfg", path.GetFileName());
    EXPECT_EQ("D:\\Dir\\.cfg", path.GetPath());

    // Passing null clears the drive. Once server and share are both set, the rebuild starts with
    // them. Clearing the share ends the UNC form, and the server then no longer appears in the
    // rebuilt path.
    path.SetDrive(nullptr);
    path.SetServer("srv");
    path.SetShare("sh");
    EXPECT_TRUE(path.IsUNC());
    EXPECT_EQ("\\\\srv\\sh\\Dir\\.cfg", path.GetPath());
    path.SetShare("");
    EXPECT_FALSE(path.IsUNC());
    EXPECT_EQ("\\Dir\\.cfg", path.GetPath());

    // The new directory gains a trailing slash, and replacing the extension keeps the name "x".
    CGoPath posix("/var/lib/x.db");
    posix.SetDirectory("/etc/app");
    posix.SetExtension("conf");
    EXPECT_EQ("/etc/app/x.conf", posix.GetPath());
}

TEST(GoPath, PathFromEnvironmentVariable)
{
    // The constructor reads the named environment variable and appends each level in the value's
    // separator style. A trailing separator in the value is not doubled. An empty or unset
    // variable gives an empty path even when levels are given. The variable is process-wide, so it
    // is removed at the end.
    const char* variable = "VM_GOPATH_TEST_BASE";
    ::setenv(variable, "/base/dir", 1);
    EXPECT_EQ("/base/dir/one/two/", CGoPath(variable, "one", "two").GetPath());
    ::setenv(variable, "/base/dir/", 1);
    EXPECT_EQ("/base/dir/one/", CGoPath(variable, "one").GetPath());
    ::setenv(variable, "C:\\Users\\u", 1);
    EXPECT_EQ("C:\\Users\\u\\App\\", CGoPath(variable, "App").GetPath());
    ::setenv(variable, "", 1);
    EXPECT_EQ("", CGoPath(variable, "one").GetPath());
    ::unsetenv(variable);
    EXPECT_EQ("", CGoPath(variable, "one", "two").GetPath());
}

// A temporary folder, and a log file that receives the error entries.
class GoPathFiles : public ::testing::Test {
protected:
    // Error entries go to a file in the separate log folder, which the tests read back with Log;
    // TearDown shuts the logger down again.
    void SetUp() override
    {
        ASSERT_EQ(S_OK, GoInitLogger((m_logDir + "/path.log").c_str(), FALSE, FALSE, nullptr, GoLogOutputFile));
    }

    void TearDown() override { GoShutdownLogger(); }

    // Reads the whole log file again on each call, so it returns everything written so far.
    std::string Log() const
    {
        std::ifstream in(m_logDir + "/path.log");
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Appends the relative path to m_dir, which ends in "/", creates any missing parent folders,
    // writes the content and returns the full path.
    std::string MakeFile(const std::string& relative, const std::string& content = "x") const
    {
        const std::string path = m_dir + relative;
        fs::create_directories(fs::path(path).parent_path());
        std::ofstream(path) << content;
        return path;
    }

    // Lists only the direct entries by file name. A set makes comparisons independent of
    // enumeration order.
    std::set<std::string> Names(const std::string& folder) const
    {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
        return names;
    }

    // The paths, below m_dir + "d/", that CGoFileFind finds for the pattern.
    std::set<std::string> Found(const char* pattern) const
    {
        // FindFile only starts the search; FindNextFile must be called before each entry is read.
        // It returns false when the entry it moves to is the last one, so that entry is still
        // recorded. The substr removes m_dir plus "d/". IsDots skips the dot entries.
        std::set<std::string> names;
        CGoFileFind find((m_dir + "d/").c_str());
        bool more = find.FindFile(pattern);
        while (more) {
            more = find.FindNextFile();
            if (!find.IsDots()) names.insert(find.GetFilePath().substr(m_dir.size() + 2));
        }
        return names;
    }

    // These folders are declared before m_dir and m_logDir, so they are constructed first and both
    // strings can be initialized from them.
    vmtest::TestScratchFolder m_folder{"vmpath"};
    vmtest::TestScratchFolder m_logFolder{"vmpathlog"};
    const std::string m_dir = m_folder.Path() + "/";
    const std::string& m_logDir = m_logFolder.Path();
};

TEST_F(GoPathFiles, EnsureExistsCreatesEveryMissingLevel)
{
    // Only the directory levels n1/n2/n3 are created; file.txt is treated as the name part. A
    // second call finds nothing to create and still succeeds.
    CGoPath path((m_dir + "n1/n2/n3/file.txt").c_str());
    EXPECT_FALSE(path.DirectoryExists());
    EXPECT_TRUE(path.EnsureExists());
    EXPECT_TRUE(fs::is_directory(m_dir + "n1/n2/n3"));
    EXPECT_FALSE(fs::exists(m_dir + "n1/n2/n3/file.txt"));  // the name plays no part
    EXPECT_TRUE(path.DirectoryExists());
    EXPECT_TRUE(path.EnsureExists());  // nothing left to do

    // A file where a level should be: the chain cannot go on.
    MakeFile("blocked");
    // "blocked" is a file, so the "sub" level below it cannot be created. The log names the
    // blocking level.
    CGoPath blocked((m_dir + "blocked/sub/").c_str());
    EXPECT_FALSE(blocked.EnsureExists());
    EXPECT_NE(std::string::npos, Log().find("Cannot create directory : " + m_dir + "blocked"));
}

TEST_F(GoPathFiles, EnsureExistsRefusesRootsThatAreNotHere)
{
    // A drive root that isn't present fails before any level is created, and the log names the
    // root.
    CGoPath drive("Q:\\missing1\\missing2\\");
    EXPECT_FALSE(drive.EnsureExists());
    EXPECT_NE(std::string::npos, Log().find("Path doesn't exist : Q:\\"));

    // For a UNC path a network connection is tried first. Its failure sets the last error, and the
    // log records the result as a number.
    CGoPath unc("\\\\server\\share\\dir\\");
    EXPECT_FALSE(unc.EnsureExists());
    EXPECT_EQ(ERROR_BAD_NETPATH, GetLastError());
    EXPECT_NE(std::string::npos, Log().find("WNetAddConnection2 \\\\server\\share Result : 53"));

    // A relative path is not taken from the current folder.
    const std::string cwd = fs::current_path().string();
    // The current folder is switched to the scratch folder, so here.txt exists relative to it.
    // Relative paths are still refused, with ERROR_PATH_NOT_FOUND. The current folder is restored
    // before the last check, which confirms nothing was created or removed.
    ASSERT_EQ(0, ::chdir(m_dir.c_str()));
    MakeFile("here.txt");
    EXPECT_FALSE(CGoPath::Exists("here.txt"));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
    EXPECT_FALSE(CGoPath("rel/sub/").EnsureExists());
    EXPECT_FALSE(CGoPath("dir\\sub\\").EnsureExists());
    EXPECT_FALSE(CGoPath::DeleteTree("rel/"));
    ASSERT_EQ(0, ::chdir(cwd.c_str()));
    EXPECT_EQ((std::set<std::string>{"here.txt"}), Names(m_dir));
}

TEST_F(GoPathFiles, ExistenceTests)
{
    MakeFile("d/file.txt");
    MakeFile("d/.hidden");
    // Exists accepts both folders and files. A missing last level under an existing folder gives
    // ERROR_FILE_NOT_FOUND.
    EXPECT_TRUE(CGoPath::Exists((m_dir + "d").c_str()));
    EXPECT_TRUE(CGoPath::Exists((m_dir + "d/file.txt").c_str()));
    EXPECT_FALSE(CGoPath::Exists((m_dir + "d/none").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

    EXPECT_TRUE(CGoPath((m_dir + "d/file.txt").c_str()).FileExists());
    EXPECT_TRUE(CGoPath((m_dir + "d/.hidden").c_str()).FileExists());  // a dot file has no name part
    EXPECT_FALSE(CGoPath((m_dir + "d/").c_str()).FileExists());        // no file name at all
    EXPECT_TRUE(CGoPath((m_dir + "d/").c_str()).DirectoryExists());
    // DirectoryExists checks only the directory part, which here is the missing "e/".
    EXPECT_FALSE(CGoPath((m_dir + "e/file.txt").c_str()).DirectoryExists());
}

TEST_F(GoPathFiles, DeleteTreeNeverFollowsALinkOutOfTheTree)
{
    // The tree holds a read-only file, a nested folder, a name with several dots and two links to
    // a folder outside the tree. Deleting ignores the name part of the path, removes the read-only
    // file, and removes each link without entering it, so outside/keep.txt survives.
    const std::string outside = MakeFile("outside/keep.txt");
    MakeFile("tree/plain.txt");
    MakeFile("tree/README");  // no dot
    const std::string readOnly = MakeFile("tree/sub/locked.dat");
    MakeFile("tree/sub/deeper/x.y.z");
    ASSERT_TRUE(vmplat::SetFileAttributes(readOnly, FILE_ATTRIBUTE_READONLY));
    fs::create_directory_symlink(m_dir + "outside", m_dir + "tree/link");
    fs::create_directory_symlink(m_dir + "outside", m_dir + "tree/sub/link2");

    EXPECT_TRUE(CGoPath((m_dir + "tree/ignored.name").c_str()).DeleteDirectory());
    EXPECT_FALSE(fs::exists(m_dir + "tree"));
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_EQ((std::set<std::string>{"outside"}), Names(m_dir));

    // A link standing for the whole tree is removed alone.
    fs::create_directory_symlink(m_dir + "outside", m_dir + "alias");
    EXPECT_TRUE(CGoPath::DeleteTree((m_dir + "alias/").c_str()));
    EXPECT_FALSE(fs::is_symlink(m_dir + "alias"));
    EXPECT_TRUE(fs::exists(outside));

    // A missing tree fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(CGoPath::DeleteTree((m_dir + "missing/").c_str()));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(GoPathFiles, DeleteFilesByPattern)
{
    // The name and extension act as a pattern. Read-only matches are deleted too, "*.tmp" does not
    // match "c.tmpx", and a matching folder survives with its content. The call returns false when
    // nothing matched.
    const std::string locked = MakeFile("d/b.tmp");
    ASSERT_TRUE(vmplat::SetFileAttributes(locked, FILE_ATTRIBUTE_READONLY));
    MakeFile("d/a.tmp");
    MakeFile("d/c.tmpx");
    MakeFile("d/keep.txt");
    MakeFile("d/sub.tmp/inner.tmp");  // a folder matching the pattern stays
    MakeFile("d/noext");
    MakeFile("d/noext.txt");

    CGoPath tmp((m_dir + "d/*.tmp").c_str());
    EXPECT_TRUE(tmp.DeleteFiles());
    EXPECT_EQ((std::set<std::string>{"c.tmpx", "keep.txt", "sub.tmp", "noext", "noext.txt"}), Names(m_dir + "d"));
    MakeFile("e/keep.txt");
    EXPECT_FALSE(CGoPath((m_dir + "e/*.tmp").c_str()).DeleteFiles());  // nothing matches

    // A name without extension matches only the file without one.
    EXPECT_TRUE(CGoPath((m_dir + "d/noext").c_str()).DeleteFiles());
    EXPECT_EQ((std::set<std::string>{"c.tmpx", "keep.txt", "sub.tmp", "noext.txt"}), Names(m_dir + "d"));
}

TEST_F(GoPathFiles, FileFindMatchesAndDescribesEntries)
{
    // The entries are a name without a dot, a bracketed name, a non-ASCII name (two bytes in
    // UTF-8), a subfolder and a link to that subfolder.
    MakeFile("d/README");
    MakeFile("d/a.txt", "12345");
    MakeFile("d/[ab].txt");
    MakeFile("d/\u00E9.txt");
    MakeFile("d/sub/x");
    fs::create_directory_symlink(m_dir + "d/sub", m_dir + "d/link");

    const std::set<std::string> all = {"README", "a.txt", "[ab].txt", "\u00E9.txt", "sub", "link"};
    EXPECT_EQ(all, Found(nullptr));
    // "*.*" also matches names without a dot, while "*." matches only those.
    EXPECT_EQ(all, Found("*.*"));
    EXPECT_EQ(all, Found("*"));
    EXPECT_EQ((std::set<std::string>{"[ab].txt"}), Found("[ab].txt"));          // brackets are characters
    EXPECT_EQ((std::set<std::string>{"a.txt", "\u00E9.txt"}), Found("?.txt"));  // one character, not one byte
    EXPECT_EQ((std::set<std::string>{"README", "sub", "link"}), Found("*."));
    EXPECT_EQ((std::set<std::string>{"README"}), Found("R*.*"));
    EXPECT_EQ((std::set<std::string>{}), Found("readme"));  // names compare exactly

    // FindNextFile fails before any FindFile. After FindFile, the single match is only reached by
    // the FindNextFile call that returns false. The length comes back as a double.
    CGoFileFind find((m_dir + "d/").c_str());
    EXPECT_FALSE(find.FindNextFile());  // nothing started
    ASSERT_TRUE(find.FindFile("a.txt"));
    EXPECT_FALSE(find.FindNextFile());  // the only match is now the found entry
    EXPECT_EQ(m_dir + "d/a.txt", find.GetFilePath());
    EXPECT_FALSE(find.IsDirectory());
    EXPECT_EQ(5.0, find.GetLength());
    EXPECT_GT(find.GetLastWriteTime(), 116444736000000000ull);  // after 1970

    // The link is described as a link, not as its target folder. A folder's directory path ends in
    // a slash.
    ASSERT_TRUE(find.FindFile("link"));
    find.FindNextFile();
    EXPECT_TRUE(find.IsSymbolicLink());
    EXPECT_FALSE(find.IsDirectory());
    ASSERT_TRUE(find.FindFile("sub"));
    find.FindNextFile();
    EXPECT_TRUE(find.IsDirectory());
    EXPECT_EQ(m_dir + "d/sub/", find.GetDirectoryPath());

    // No match gives ERROR_FILE_NOT_FOUND. A relative search root is refused with
    // ERROR_PATH_NOT_FOUND, as in CGoPath.
    EXPECT_FALSE(find.FindFile("nothing*"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    CGoFileFind relative("d/");
    EXPECT_FALSE(relative.FindFile(nullptr));
    EXPECT_EQ(ERROR_PATH_NOT_FOUND, GetLastError());
}

// File names are bytes: names that are not UTF-8 are listed as they are,
// come back unchanged from their wide text, and "?" counts what the wide
// text counts (each stray byte is one character).
TEST_F(GoPathFiles, FileFindListsNamesThatAreNotUtf8)
{
    const std::string stray = "bad\xFF.bin";
    const std::string cutShort = "\xE2\x82x.bin";  // a 3-byte sequence missing its last byte
    const std::string accent = "\xC3\xA9.bin";
    for (const std::string& name : {stray, cutShort, accent}) MakeFile("d/" + name);

    // Each listed name must come back byte for byte after conversion to wide text and back.
    const auto list = [&](const char* pattern) {
        const std::set<std::string> names = Found(pattern);
        for (const std::string& name : names) EXPECT_EQ(vmplat::WideToUtf8(vmplat::Utf8ToWide(name)), name);
        return names;
    };
    EXPECT_EQ((std::set<std::string>{stray, cutShort, accent}), list(nullptr));
    // The single "?" matches the 0xFF byte. The cut-short name counts as three characters (two
    // stray bytes and "x"), while the accented name counts as one.
    EXPECT_EQ((std::set<std::string>{stray}), list("bad?.bin"));
    EXPECT_EQ((std::set<std::string>{cutShort}), list("???.bin"));
    EXPECT_EQ((std::set<std::string>{accent}), list("?.bin"));
}

}  // namespace
