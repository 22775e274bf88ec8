/*
 * Checks the opens used for files the program reads and writes, working in a scratch folder.
 * OpenRegularFile opens only a regular file at the name, with the caller's flags and mode. It
 * hands back a blocking, close-on-exec descriptor in a UniqueFd and turns failures into Windows
 * error codes. Links, FIFOs, folders, sockets and device nodes are refused within a time limit,
 * with nothing opened, written or created through them. OpenFolderWithoutLinks and
 * OpenRegularFileWithoutLinks walk a path one component at a time, refusing a link anywhere along
 * it and optionally creating missing folders.
 */
#include "platform/OpenRegularFile.h"

#include "platform/WinError.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads the whole file in binary, so a test can show that a file was not touched through a link.
std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class OpenRegularFileTest : public testing::Test {
protected:
    // Every name a test uses lives under its own scratch folder.
    std::string Path(const std::string& name) const { return m_scratch / name; }

    vmtest::TestScratchFolder m_scratch{"vmregular"};
};

TEST_F(OpenRegularFileTest, OpensARegularFileAsAskedAndLetsItBlockAgain)
{
    std::ofstream(Path("there")) << "content";
    vmplat::UniqueFd fd;
    ASSERT_EQ(vmplat::OpenRegularFile(Path("there"), O_RDONLY, 0, fd), DWORD{ERROR_SUCCESS});
    char text[16] = {};
    EXPECT_EQ(::read(fd.Get(), text, sizeof text), 7);
    EXPECT_STREQ(text, "content");
    // The returned descriptor has O_NONBLOCK clear, so reads block as usual, and close-on-exec is
    // set although the flags did not ask for it.
    EXPECT_EQ(::fcntl(fd.Get(), F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(::fcntl(fd.Get(), F_GETFD) & FD_CLOEXEC, 0);

    // A zero umask lets the 0600 mode reach the file unchanged; the old mask is restored right
    // after.
    const mode_t mask = ::umask(0);
    ASSERT_EQ(vmplat::OpenRegularFile(Path("new"), O_WRONLY | O_CREAT | O_EXCL, 0600, fd), DWORD{ERROR_SUCCESS});
    ::umask(mask);
    struct stat info {};
    ASSERT_EQ(::fstat(fd.Get(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // A failed open must also reset fd, releasing the descriptor it held from the line above.
    EXPECT_EQ(vmplat::OpenRegularFile(Path("new"), O_WRONLY | O_CREAT | O_EXCL, 0600, fd), DWORD{ERROR_FILE_EXISTS});
    EXPECT_FALSE(fd.Valid());

    EXPECT_EQ(vmplat::OpenRegularFile(Path("missing"), O_RDONLY, 0, fd), DWORD{ERROR_FILE_NOT_FOUND});
    // A missing final name and a missing folder on the way give different codes.
    EXPECT_EQ(vmplat::OpenRegularFile(Path("no-folder/missing"), O_RDONLY, 0, fd), DWORD{ERROR_PATH_NOT_FOUND});
}

// What a device may hold at a name the program writes: none of it is opened,
// nothing is written through it, and a FIFO is never waited on.
TEST_F(OpenRegularFileTest, RefusesAnythingButARegularFileAtTheName)
{
    std::ofstream(Path("target")) << "target";
    // Each row is a kind of object to put at a name, together with the code expected when opening
    // it for reading and for writing.
    struct Row {
        const char* name;
        std::function<bool(const std::string& at)> make;
        DWORD forReading;
        DWORD forWriting;
    };
    const Row rows[] = {
        {"link to a file", [&](const std::string& at) { return ::symlink(Path("target").c_str(), at.c_str()) == 0; },
         ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"link to nowhere", [&](const std::string& at) { return ::symlink(Path("nowhere").c_str(), at.c_str()) == 0; },
         ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        {"FIFO", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600) == 0; }, ERROR_ACCESS_DENIED,
         ERROR_ACCESS_DENIED},
        {"folder", [](const std::string& at) { return ::mkdir(at.c_str(), 0700) == 0; }, ERROR_ACCESS_DENIED,
         ERROR_DIRECTORY},
        {"socket",
         [](const std::string& at) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // Copies at most one byte less than the field, so the zero-initialised last byte ends
             // the path.
             std::strncpy(address.sun_path, at.c_str(), sizeof address.sun_path - 1);
             // The socket descriptor closes when the lambda returns, but the socket's name stays
             // in the folder.
             const vmplat::UniqueFd socket(::socket(AF_UNIX, SOCK_STREAM, 0));
             return ::bind(socket.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
         },
         ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
        // Only where the test may make device nodes; the null device takes
        // every write without a trace.
        {"device", [](const std::string& at) { return ::mknod(at.c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0; },
         ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED},
    };
    // Both sets of flags would create, append to or truncate whatever a link points at if the link
    // were followed.
    const int writeFlags[] = {O_WRONLY | O_APPEND | O_CREAT, O_RDWR | O_CREAT | O_TRUNC};
    int index = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::string at = Path("at" + std::to_string(index++));
        // Only the device node may fail to be made, when the test lacks the privilege; any other
        // failure stops the test and prints errno.
        if (!row.make(at)) {
            ASSERT_STREQ(row.name, "device") << std::strerror(errno);
            continue;
        }
        // The time limit catches the FIFO case, where a plain open would wait for the other end.
        EXPECT_TRUE(vmtest::FinishesInTime([&] {
            vmplat::UniqueFd fd;
            return vmplat::OpenRegularFile(at, O_RDONLY, 0, fd) == row.forReading && !fd.Valid();
        }));
        for (const int flags : writeFlags) {
            SCOPED_TRACE(flags);
            EXPECT_TRUE(vmtest::FinishesInTime([&] {
                vmplat::UniqueFd fd;
                return vmplat::OpenRegularFile(at, flags, 0600, fd) == row.forWriting && !fd.Valid();
            }));
        }
    }
    EXPECT_EQ(ReadText(Path("target")), "target");
    // The dangling link's target must not have been created by an O_CREAT open.
    EXPECT_FALSE(fs::exists(Path("nowhere")));
}

TEST_F(OpenRegularFileTest, FoldersAreReachedWithoutLinks)
{
    fs::create_directories(Path("real/a/b"));
    fs::create_directories(Path("elsewhere"));
    fs::create_directory_symlink(Path("elsewhere"), Path("real/link"));
    std::ofstream(Path("real/file")) << "x";
    struct Row {
        const char* path;
        bool create;
        DWORD expected;
    };
    // The dot and doubled slashes resolve normally. A link as the last or as a middle component is
    // refused, even when creating. A file as a middle component is refused too. With create set,
    // both missing levels are made.
    const Row rows[] = {
        {"real/a/b", false, ERROR_SUCCESS},
        {"real/./a//b/", false, ERROR_SUCCESS},
        {"real/missing/b", false, ERROR_PATH_NOT_FOUND},
        {"real/link", false, ERROR_ACCESS_DENIED},
        {"real/link/b", true, ERROR_ACCESS_DENIED},
        {"real/file/b", true, ERROR_ACCESS_DENIED},
        {"real/new/deeper", true, ERROR_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        vmplat::UniqueFd folder;
        EXPECT_EQ(vmplat::OpenFolderWithoutLinks(Path(row.path), row.create, 0700, folder), row.expected);
        EXPECT_EQ(folder.Valid(), row.expected == ERROR_SUCCESS);
    }
    EXPECT_TRUE(fs::is_directory(Path("real/new/deeper")));
    // Nothing was made through the link.
    EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
}

TEST_F(OpenRegularFileTest, AFileIsReachedWithoutLinksInItsFolders)
{
    fs::create_directories(Path("real"));
    fs::create_directories(Path("elsewhere"));
    fs::create_directory_symlink(Path("elsewhere"), Path("link"));
    vmplat::UniqueFd fd;
    // A link in the folder part refuses the open before anything is created beyond it.
    EXPECT_EQ(vmplat::OpenRegularFileWithoutLinks(Path("link/f.log"), O_WRONLY | O_CREAT, 0600, fd),
              DWORD{ERROR_ACCESS_DENIED});
    EXPECT_TRUE(fs::is_empty(Path("elsewhere")));
    ASSERT_EQ(vmplat::OpenRegularFileWithoutLinks(Path("real/f.log"), O_WRONLY | O_CREAT, 0600, fd),
              DWORD{ERROR_SUCCESS});
    EXPECT_TRUE(fs::is_regular_file(Path("real/f.log")));
    // A trailing slash leaves no file name to open.
    EXPECT_EQ(vmplat::OpenRegularFileWithoutLinks(Path("real/"), O_RDONLY, 0, fd), DWORD{ERROR_PATH_NOT_FOUND});
}

}  // namespace
