/*
 * Checks how GoGetDebugLogPath builds a log path from the profile's "debuglogdir" and
 * "debuglogfilename" and splits it into folder, name and extension. It also checks the dated names
 * and minidump names made from such a path. CGoCrashTestFolder puts the profile settings back
 * after each test.
 */
#include "ZiVir/rtl/crash/GoDebugLogPath.h"

#include "ZiVir/rtl/file/GoPath.h"
#include "tests/ZiVir/rtl/crash/GoCrashTestFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// folder and profileName go into the profile, fileName is passed to GoGetDebugLogPath, and the
// remaining fields are the expected results.
struct PathCase {
    const char* folder;
    const char* profileName;
    const char* fileName;
    const char* fullPath;
    const char* expectedFolder;
    const char* name;
    const char* extension;
};

TEST(GoDebugLogPath, ComesFromTheProfile)
{
    // Used only so the profile values this test overwrites are restored when it ends.
    CGoCrashTestFolder restore;
    // For "/var/log/app" without a final "/", "app" is dropped as a file name, giving
    // "/var/log/App_Debug.log". An empty profile name falls back to "Debug.log", and "\\" also
    // counts as a separator.
    const PathCase cases[] = {
        {"/var/log/app/", "App_Debug.log", nullptr, "/var/log/app/App_Debug.log", "/var/log/app/", "App_Debug", ".log"},
        // Without a final separator the last part counts as a file name.
        {"/var/log/app", "App_Debug.log", nullptr, "/var/log/App_Debug.log", "/var/log/", "App_Debug", ".log"},
        {"/var/log/app/", "App_Debug.log", "Other.txt", "/var/log/app/Other.txt", "/var/log/app/", "Other", ".txt"},
        {"/var/log/app/", "NoExtension", nullptr, "/var/log/app/NoExtension", "/var/log/app/", "NoExtension", ""},
        {"/var/log/app/", "", nullptr, "/var/log/app/Debug.log", "/var/log/app/", "Debug", ".log"},
        {"C:\\Logs\\", "App.log", nullptr, "C:\\Logs\\App.log", "C:\\Logs\\", "App", ".log"},
    };
    for (const PathCase& c : cases) {
        CGoCrashTestFolder::Use(c.folder, c.profileName);
        // A non-null third argument replaces the profile's file name, as in the "Other.txt" case.
        const CGoDebugLogPath path = GoGetDebugLogPath(false, c.fileName);
        EXPECT_EQ(c.fullPath, path.fullPath) << c.folder << " " << c.profileName;
        EXPECT_EQ(c.expectedFolder, path.folder) << c.folder;
        EXPECT_EQ(c.name, path.name) << c.folder;
        EXPECT_EQ(c.extension, path.extension) << c.folder;
    }

    // Without a folder the reports go to the temporary folder.
    CGoCrashTestFolder::Use("", "x.log");
    // With an empty "debuglogdir", the folder is GoGetTempFolder().
    EXPECT_EQ(GoGetTempFolder(), GoGetDebugLogPath(false, nullptr).folder);
}

TEST(GoDebugLogPath, UniqueFileIsCreatedInTheFolder)
{
    CGoCrashTestFolder folder;
    // With true, the given name is ignored, and a new file whose name starts with "Deb" is created
    // in the profile folder.
    const CGoDebugLogPath path = GoGetDebugLogPath(true, "ignored.log");
    EXPECT_EQ(folder.Folder(), path.folder);
    // rfind with position 0 returns 0 only when the name starts with "Deb".
    EXPECT_EQ(0u, path.name.rfind("Deb", 0)) << path.name;
    EXPECT_TRUE(CGoPath::Exists(path.fullPath.c_str()));
}

TEST(GoDebugLogPath, DatedNames)
{
    CGoDebugLogPath path;
    path.folder = "/logs/";
    path.name = "App_Debug";
    path.extension = ".log";
    const CGoDate date(2024, 3, 5);
    // The date is added after "_" as eight digits; 2024, 3, 5 becomes "20240305".
    EXPECT_EQ("/logs/App_Debug_20240305.log", GoMakeDatedFileName(path, date));
    EXPECT_EQ("/logs/App_Debug_20240305-x.mdmp", GoMakeMinidumpFileNameWithSuffix(path, date, "-x"));
    // Minidump names use ".mdmp" whatever path.extension is; the pattern puts "*" where a suffix
    // or counter may stand.
    EXPECT_EQ("/logs/App_Debug_20240305*.mdmp", GoMakeMinidumpSearchPattern(path, date));
    path.extension.clear();
    // With no extension, nothing, not even a dot, follows the date.
    EXPECT_EQ("/logs/App_Debug_20240305", GoMakeDatedFileName(path, date));
}

TEST(GoDebugLogPath, MinidumpNameTakesTheFirstFreeCounter)
{
    CGoCrashTestFolder folder;
    CGoDebugLogPath path;
    path.folder = folder.Folder();
    path.name = "App";
    const CGoDate date(2024, 12, 31);
    // When no file of that name exists yet, the name has no counter.
    EXPECT_EQ(folder.Folder() + "App_20241231.mdmp", GoMakeMinidumpFileName(path, date));
    std::ofstream(folder.Folder() + "App_20241231.mdmp") << "x";
    std::ofstream(folder.Folder() + "App_20241231_01.mdmp") << "x";
    // With the plain name and "_01" both taken, the first free counter is "_02", padded to two
    // digits.
    EXPECT_EQ(folder.Folder() + "App_20241231_02.mdmp", GoMakeMinidumpFileName(path, date));
}

}  // namespace
