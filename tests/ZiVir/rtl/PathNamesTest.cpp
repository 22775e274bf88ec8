/*
 * Checks the path helpers. ExpandEnvironmentPath replaces %NAME% with the value of a defined
 * variable in a wide or narrow string, in place and at full length. It leaves undefined names and
 * stray percent signs as written, except that the first undefined %PROGRAMDATA% becomes the common
 * data folder. The comparison helpers match file names and path prefixes without regard to case.
 * ScopedEnv gives each variable a value, or none when passed null, while the test runs.
 */
#include "ZiVir/rtl/file/PathNames.h"

#include "tests/support/TestScopedEnv.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vmtest::ScopedEnv;

TEST(PathNames, ExpandsDefinedVariablesAndKeepsOthers)
{
    ScopedEnv dir("VM_TEST_DIR", "/srv/data");
    // Passing null leaves the name undefined, which the second and third cases below rely on.
    ScopedEnv missing("VM_TEST_UNSET", nullptr);
    const struct {
        const wchar_t* in;
        const wchar_t* out;
    } cases[] = {
        {L"%VM_TEST_DIR%/x", L"/srv/data/x"},
        {L"%VM_TEST_UNSET%/x", L"%VM_TEST_UNSET%/x"},
        // The closing sign of an undefined name may open the next one.
        {L"a%VM_TEST_UNSET%VM_TEST_DIR%", L"a%VM_TEST_UNSET/srv/data"},
        {L"100% sure", L"100% sure"},
        {L"%%", L"%%"},
        {L"no variables", L"no variables"},
    };
    for (const auto& c : cases) {
        std::wstring path = c.in;
        // Expansion rewrites the string in place, so the same variable is then compared with the
        // expected text.
        ExpandEnvironmentPath(path);
        EXPECT_EQ(path, c.out);
    }
}

TEST(PathNames, ExpandedTextIsNeverCut)
{
    // A 5000-character value checks that a long expansion comes back whole, tail included.
    const std::string longValue(5000, 'v');
    ScopedEnv dir("VM_TEST_LONG", longValue.c_str());
    std::string path = "%VM_TEST_LONG%/tail";
    ExpandEnvironmentPath(path);
    EXPECT_EQ(path, longValue + "/tail");
}

TEST(PathNames, ProgramDataStandsForTheCommonDataFolderWhenUndefined)
{
    // With PROGRAMDATA undefined, the result is built from GetCommonAppDataFolder() instead of
    // keeping the name.
    ScopedEnv programData("PROGRAMDATA", nullptr);
    std::wstring path = L"%PROGRAMDATA%/Quillmere/x %PROGRAMDATA%";
    ExpandEnvironmentPath(path);
    // Only the first occurrence.
    EXPECT_EQ(path, GetCommonAppDataFolder() + L"/Quillmere/x %PROGRAMDATA%");

    // In the narrow form the folder reads as /var/lib, and the non-ASCII tail passes through
    // unchanged.
    std::string narrow = "%PROGRAMDATA%/ü";
    ExpandEnvironmentPath(narrow);
    EXPECT_EQ(narrow, "/var/lib/ü");
}

TEST(PathNames, FileNameOfPathIgnoresCase)
{
    EXPECT_TRUE(IsFileNameOfPath(L"a.txt", L"C:\\x\\A.TXT"));
    EXPECT_TRUE(IsFileNameOfPath(L"a.txt", L"a.txt"));
    // Case folding covers the non-ASCII pair ä and Ä as well.
    EXPECT_TRUE(IsFileNameOfPath(L"ä.txt", L"/media/stick/Ä.TXT"));
    EXPECT_FALSE(IsFileNameOfPath(L"a.txt", L"C:\\x\\ba.txt"));
    // A path ending in a separator does not count as ending in the file name.
    EXPECT_FALSE(IsFileNameOfPath(L"a.txt", L"C:\\a.txt\\"));
}

TEST(PathNames, PathBeginsWithTextIgnoringCase)
{
    EXPECT_TRUE(PathBeginsWith(L"/USR/lib", L"/usr"));
    EXPECT_TRUE(PathBeginsWith(L"/usrlocal", L"/usr"));  // no separator asked for
    EXPECT_TRUE(PathBeginsWith(L"/usr", L"/usr"));
    // An empty prefix matches any path.
    EXPECT_TRUE(PathBeginsWith(L"/x", L""));
    EXPECT_FALSE(PathBeginsWith(L"/us", L"/usr"));
    EXPECT_FALSE(PathBeginsWith(L"/opt/usr", L"/usr"));
}

TEST(PathNames, PathUnderFolder)
{
    EXPECT_TRUE(IsPathUnderFolder(L"C:\\Data", L"C:\\data\\x"));
    // The folder itself, even with a trailing separator, is not under it: something must follow
    // the separator.
    EXPECT_FALSE(IsPathUnderFolder(L"C:\\Data", L"C:\\Data\\"));
    // Because a separator is required after the folder name, Database does not match Data.
    EXPECT_FALSE(IsPathUnderFolder(L"C:\\Data", L"C:\\Database\\x"));
    // The separator is appended even after one: such a folder holds nothing.
    EXPECT_FALSE(IsPathUnderFolder(L"C:\\Data\\", L"C:\\Data\\x"));
    EXPECT_TRUE(IsPathUnderFolder(L"/media/Stick", L"/media/stick/f"));
}

}  // namespace
