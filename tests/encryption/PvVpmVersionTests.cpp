/*
 * Tests CPvVpmVersion's compatibility rule and its XML reading and writing. A stored version is
 * compatible when its Major is not above the current one, compared as unsigned, and Minor decides
 * no case shown. Reading needs both Major and Minor and matches their names without regard to
 * case. On failure the fresh version's 1.1 is kept. Numbers above the signed range are written as
 * negative text and read back to the same bits.
 */
#include "encryption/repository/PvVpmVersion.h"

#include "PvVpmXmlTestSupport.h"
#include "encryption/base/VmHResult.h"

#include <gtest/gtest.h>

namespace {

TEST(PvVpmVersion, CompatibleWhenStoredMajorIsNotAbove)
{
    struct Case {
        DWORD currentMajor, currentMinor, storedMajor, storedMinor;
        bool compatible;
    };
    const Case cases[] = {
        {1, 1, 1, 9, true},
        {1, 1, 2, 0, false},
        {2, 0, 1, 1, true},
        {1, 1, 0, 0, true},
        // Compared unsigned: a stored "-1" is the highest Major there is.
        {1, 1, 0xFFFFFFFFu, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            c.compatible,
            CPvVpmVersion(c.currentMajor, c.currentMinor).IsCompatible(CPvVpmVersion(c.storedMajor, c.storedMinor)))
            << c.currentMajor << "." << c.currentMinor << " against " << c.storedMajor << "." << c.storedMinor;
    }
}

TEST(PvVpmVersion, ReadNeedsBothMembersAndKeepsTheVersionOtherwise)
{
    struct Case {
        const char* body;
        HRESULT result;
        DWORD major, minor;
    };
    const Case cases[] = {
        {"<Major>3</Major><Minor>7</Minor>", S_OK, 3, 7},
        {"<minor>7</minor><MAJOR>3</MAJOR>", S_OK, 3, 7},
        {"<Major>-1</Major><Minor>0</Minor>", S_OK, 0xFFFFFFFFu, 0},
        {"<Major>3</Major>", VM_E_XML_VALUE, 1, 1},
        {"<Minor>7</Minor>", VM_E_XML_VALUE, 1, 1},
        {"", VM_E_XML_VALUE, 1, 1},
    };
    for (const Case& c : cases) {
        auto document = pvvpmtest::ParseBody(c.body);
        CPvVpmRepositoryVersion version;
        EXPECT_EQ(c.result, version.ReadXml(document->GetBody())) << c.body;
        EXPECT_EQ(c.major, version.GetMajor()) << c.body;
        EXPECT_EQ(c.minor, version.GetMinor()) << c.body;
    }
}

// ReadXmlChild finds a child written as "V" when asked for "v". It returns VM_E_XML_VALUE when no
// child has the requested name.
TEST(PvVpmVersion, NamedChildRoundTripsAboveSignedRange)
{
    CGoXmlTag parent("P");
    ASSERT_EQ(S_OK, CPvVpmVersion(0x80000000u, 0xFFFFFFFEu).WriteXmlChild(&parent, "V"));
    EXPECT_EQ("<P><V><Major>-2147483648</Major><Minor>-2</Minor></V></P>", pvvpmtest::TagText(&parent));

    CPvVpmRepositoryKeySetVersion version;
    ASSERT_EQ(S_OK, version.ReadXmlChild(&parent, "v"));
    EXPECT_EQ(0x80000000u, version.GetMajor());
    EXPECT_EQ(0xFFFFFFFEu, version.GetMinor());
    EXPECT_EQ(VM_E_XML_VALUE, version.ReadXmlChild(&parent, "Version"));
}

}  // namespace
