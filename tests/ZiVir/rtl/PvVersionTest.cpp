/*
 * Checks CPvVersion, which parses dotted four-part text into 16-bit fields packed into one 64-bit
 * value, writes it back through operator<<, and orders versions by that value. Text with fewer
 * than four parts or an empty part leaves the value unchanged. Parts beyond the fourth are
 * ignored. A field keeps only its low 16 bits, but a number too long to read becomes 65535. The
 * last test covers reading a file's product version.
 */
#include "ZiVir/rtl/text/PvVersion.h"

#include "platform/WinError.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Renders a version through operator<< so that the tests can compare text.
std::string Text(const CPvVersion& version)
{
    std::ostringstream stream;
    stream << version;
    return stream.str();
}

TEST(PvVersion, ReadsComparesAndWritesFourParts)
{
    const CPvVersion product("5.7.801.0");
    EXPECT_EQ(product.Major(), 5);
    EXPECT_EQ(product.Minor(), 7);
    EXPECT_EQ(product.Build(), 801);
    EXPECT_EQ(product.Revision(), 0);
    EXPECT_EQ(Text(product), "5.7.801.0");

    // Text can also be given as std::string.
    const CPvVersion older(std::string("5.7.800.99"));
    EXPECT_TRUE(product > older);
    EXPECT_TRUE(older < product);
    EXPECT_TRUE(product >= older);
    EXPECT_TRUE(older <= product);
    EXPECT_TRUE(product == CPvVersion("5.7.801.0"));
    // Fields compare as unsigned numbers: a high major beats any lower one.
    EXPECT_TRUE(CPvVersion("40000.0.0.0") > CPvVersion("1.65535.65535.65535"));
}

TEST(PvVersion, IncompleteTextsLeaveTheValueAlone)
{
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"5.7", "0.0.0.0"},
        {".1.2.3", "0.0.0.0"},
        {"1..2.3", "0.0.0.0"},
        {"1.2.3.", "0.0.0.0"},
        {"", "0.0.0.0"},
        {"1.2.3.4.5", "1.2.3.4"},
        {"65537.2.3.4", "1.2.3.4"},
        {"1.2.3.99999999999999999999", "1.2.3.65535"},
    };
    // A rejected text leaves the default value of 0.0.0.0.
    for (const auto& c : cases) EXPECT_EQ(Text(CPvVersion(c.text)), c.expected) << c.text;

    CPvVersion version("1.2.3.4");
    version = "9.9";
    EXPECT_EQ(Text(version), "1.2.3.4");
    version = "9.8.7.6";
    EXPECT_EQ(Text(version), "9.8.7.6");
}

TEST(PvVersion, PartsCanBeSetAlone)
{
    CPvVersion version("1.2.3.4");
    version.SetBuild(0xFFFF);
    version.SetMajor(7);
    EXPECT_EQ(Text(version), "7.2.65535.4");
    // Major sits in the top 16 bits and revision in the lowest, so 7, 2, 0xFFFF and 4 pack as
    // 0x00070002FFFF0004.
    EXPECT_EQ(version.GetValue(), 0x00070002FFFF0004ull);
}

TEST(PvVersion, FilesCarryNoVersionResource)
{
    CPvVersion version("1.2.3.4");
    // A missing file gives the Win32 file-not-found code, and the running executable gives code
    // 1813. Neither call alters the version passed in.
    EXPECT_EQ(GetFileProductVersion(L"/nonexistent/file.exe", version), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetFileProductVersion(L"/proc/self/exe", version), HRESULT_FROM_WIN32(1813));
    EXPECT_EQ(Text(version), "1.2.3.4");
}

}  // namespace
