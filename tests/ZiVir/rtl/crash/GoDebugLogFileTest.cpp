/*
 * Checks CGoDebugLogFile, a writer that appends to a log file inside a folder that also holds a
 * lock file. It keeps earlier content, separating new output from it with one empty line. It
 * removes a file it created if nothing was written, and refuses empty, relative, missing-folder
 * and symlinked paths. Each test works in a CGoCrashTestFolder.
 */
#include "ZiVir/rtl/crash/GoDebugLogFile.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "tests/ZiVir/rtl/crash/GoCrashTestFolder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// After any writer closes, the lock file stays in the folder, so it is the whole listing when the
// log itself is gone.
const std::vector<std::string> kLockOnly = {kGoDebugLogLockName};

TEST(GoDebugLogFile, AppendsAfterAnEmptyLineAndKeepsWhatWasThere)
{
    CGoCrashTestFolder folder;
    std::ofstream(folder.Folder() + "d.log") << "earlier report\n";

    CGoDebugLogFile log;
    ASSERT_TRUE(log.Open((folder.Folder() + "d.log").c_str()));
    CGoStringStream lines;
    lines.AddLine("<a>");
    lines.AddLine("</a>");
    EXPECT_TRUE(log.WriteLines(lines));
    // Printf formats like printf, adding "n=7\n" here.
    EXPECT_TRUE(log.Printf("%s=%d\n", "n", 7));
    log.Close();
    EXPECT_FALSE(log.IsOpen());
    // Once closed, writes fail instead of reopening the file.
    EXPECT_FALSE(log.WriteLines(lines));

    // "earlier report\n" is kept, "\n" adds the empty line, each AddLine entry ends in "\n", then
    // the Printf text follows.
    EXPECT_EQ("earlier report\n\n<a>\n</a>\nn=7\n", folder.Read("d.log"));
}

TEST(GoDebugLogFile, LeavesNoEmptyFileBehind)
{
    CGoCrashTestFolder folder;
    {
        CGoDebugLogFile log;
        ASSERT_TRUE(log.Open((folder.Folder() + "new.log").c_str()));
        // Closed by the destructor without anything written.
    }
    // The log this writer created and never wrote to is removed; only the lock file remains.
    EXPECT_EQ(kLockOnly, folder.Files());

    // An empty file that was there before is not this writer's to remove.
    std::ofstream(folder.Folder() + "old.log").close();
    {
        CGoDebugLogFile log;
        ASSERT_TRUE(log.Open((folder.Folder() + "old.log").c_str()));
    }
    EXPECT_EQ((std::vector<std::string>{kGoDebugLogLockName, "old.log"}), folder.Files());
}

TEST(GoDebugLogFile, RefusesWhatItCannotSafelyAppendTo)
{
    CGoCrashTestFolder folder;
    CGoDebugLogFile log;
    EXPECT_FALSE(log.Open(""));
    EXPECT_FALSE(log.Open("relative.log"));
    // The folder "missing" does not exist, and Open does not create it.
    EXPECT_FALSE(log.Open((folder.Folder() + "missing/d.log").c_str()));
    // A link in place of the log would send the report elsewhere.
    ASSERT_EQ(0, symlink((folder.Folder() + "target").c_str(), (folder.Folder() + "link.log").c_str()));
    EXPECT_FALSE(log.Open((folder.Folder() + "link.log").c_str()));
    // The link's target was not created, so Open did not follow the link while creating the file.
    EXPECT_FALSE(CGoPath::Exists((folder.Folder() + "target").c_str()));
}

TEST(GoDebugLogFile, TheLockKeepsOtherWritersWaiting)
{
    CGoCrashTestFolder folder;
    // A directory descriptor for openat and GoDebugLogLock, which work relative to the folder.
    const int dir = open(folder.Folder().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    // Returns the descriptor holding the lock, negative on failure.
    const int held = GoDebugLogLock(dir);
    ASSERT_GE(held, 0);
    // Another open of the lock file (as another writer has) cannot take it.
    const int other = openat(dir, kGoDebugLogLockName, O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    // flock locks belong to an open file description, so this second open conflicts with the first
    // even inside one process; LOCK_NB makes it fail at once instead of waiting.
    EXPECT_NE(0, flock(other, LOCK_EX | LOCK_NB));
    GoDebugLogUnlock(held);
    // Once the held lock is released, the other descriptor gets it.
    EXPECT_EQ(0, flock(other, LOCK_EX | LOCK_NB));
    close(other);
    close(dir);
}

}  // namespace
