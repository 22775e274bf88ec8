/*
 * Tests settings profiles. These read typed values with defaults, replace values by key regardless
 * of case, and keep narrow and wide text convertible. They also write doubles independent of the
 * process locale and find sections by backslash-separated paths in an XML tag tree. A final test
 * drives the process-wide profile functions, whose state persists for the rest of the test
 * process.
 */
#include "ZiVir/rtl/settings/GoProfile.h"

#include "tests/ZiVir/rtl/xml/GoXmlTestLocale.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each read of a missing key returns E_FAIL and stores the given default. An empty or null section
// means the top level.
TEST(GoProfile, MissingValuesGiveTheDefault)
{
    CGoMemoryProfile profile;
    int i = 0;
    double d = 0;
    bool b = false;
    std::string s;
    std::wstring w;
    EXPECT_EQ(E_FAIL, profile.ReadInt("", "LogLevel", &i, 1));
    EXPECT_EQ(1, i);
    EXPECT_EQ(E_FAIL, profile.ReadDouble("", "D", &d, 0.25));
    EXPECT_EQ(0.25, d);
    EXPECT_EQ(E_FAIL, profile.ReadBool(nullptr, "B", &b, true));
    EXPECT_TRUE(b);
    EXPECT_EQ(E_FAIL, profile.ReadString("", "debuglogfilename", s, "Debug.log"));
    EXPECT_EQ("Debug.log", s);
    EXPECT_EQ(E_FAIL, profile.ReadWString("", "W", w, L"wide"));
    EXPECT_EQ(L"wide", w);

    // Sections are never created: every operation in a missing one fails.
    EXPECT_EQ(E_FAIL, profile.WriteInt("Missing", "X", 5));
    // A nested section path that doesn't exist fails the same way.
    EXPECT_EQ(E_FAIL, profile.WriteString("A\\B", "X", "v"));
    EXPECT_EQ(E_FAIL, profile.ReadInt("Missing", "X", &i, 3));
    EXPECT_EQ(3, i);
}

TEST(GoProfile, WritesReplaceIgnoringCase)
{
    // Keys compare without regard to case, so the second write replaces the first instead of
    // adding a key.
    CGoRegistryProfile profile;
    ASSERT_EQ(S_OK, profile.WriteString("", "LogDir", "/first/"));
    ASSERT_EQ(S_OK, profile.WriteString("", "LOGDIR", "/second/"));
    std::string s;
    EXPECT_EQ(S_OK, profile.ReadString("", "logdir", s, ""));
    EXPECT_EQ("/second/", s);

    ASSERT_EQ(S_OK, profile.WriteInt("", "LogLevel", 2));
    ASSERT_EQ(S_OK, profile.WriteInt("", "loglevel", -7));
    int i = 0;
    EXPECT_EQ(S_OK, profile.ReadInt("", "LogLevel", &i, 1));
    EXPECT_EQ(-7, i);

    // Booleans have no writer; they read the text a string left there.
    ASSERT_EQ(S_OK, profile.WriteString("", "Flag", "TRUE"));
    // The text "TRUE" reads back as true.
    bool b = false;
    EXPECT_EQ(S_OK, profile.ReadBool("", "flag", &b, false));
    EXPECT_TRUE(b);

    // Wide values: replacing a plain value makes it a wide one; a narrow write
    // over a wide value reads back as written.
    ASSERT_EQ(S_OK, profile.WriteWString("", "LogDir", L"/\u00FC\U0001F600/"));
    std::wstring w;
    EXPECT_EQ(S_OK, profile.ReadWString("", "LogDir", w, L""));
    EXPECT_EQ(L"/\u00FC\U0001F600/", w);
    EXPECT_EQ(S_OK, profile.ReadString("", "LogDir", s, ""));
    EXPECT_EQ("/\xC3\xBC\xF0\x9F\x98\x80/", s);
    ASSERT_EQ(S_OK, profile.WriteWString("", "NewWide", L"x"));
    EXPECT_EQ(S_OK, profile.ReadWString("", "newwide", w, L""));
    EXPECT_EQ(L"x", w);
    // A null wide value is rejected.
    EXPECT_EQ(E_FAIL, profile.WriteWString("", "NewWide", nullptr));
    ASSERT_EQ(S_OK, profile.WriteString("", "LogDir", "/plain/"));
    EXPECT_EQ(S_OK, profile.ReadString("", "LogDir", s, ""));
    EXPECT_EQ("/plain/", s);
    EXPECT_EQ(S_OK, profile.ReadWString("", "LogDir", w, L""));
    EXPECT_EQ(L"/plain/", w);
}

TEST(GoProfile, DoublesIgnoreTheProcessLocale)
{
    // The German locale uses a comma as the decimal separator. Asserting that it is active keeps
    // the test from passing trivially. The stored text must still use a point, with six decimals.
    CGoXmlTestLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.IsActive());
    CGoMemoryProfile profile;
    ASSERT_EQ(S_OK, profile.WriteDouble("", "Ratio", 0.5));
    ASSERT_EQ(S_OK, profile.WriteDouble("", "Ratio", 0.75));
    double d = 0;
    EXPECT_EQ(S_OK, profile.ReadDouble("", "Ratio", &d, 0));
    EXPECT_EQ(0.75, d);
    std::string text;
    EXPECT_EQ(S_OK, profile.ReadString("", "Ratio", text, ""));
    EXPECT_EQ("0.750000", text);
}

TEST(GoProfile, SectionPaths)
{
    // A null root finds nothing.
    CGoXmlTag* body = nullptr;
    CGoXmlTag* found = nullptr;
    EXPECT_FALSE(GoXmlFindSection(nullptr, "", &found));
    CGoXmlTag root("Body");
    body = &root;
    CGoXmlTag* a = body->AddChild("A");
    CGoXmlTag* b = a->AddChild("B");
    const struct {
        const char* path;
        CGoXmlTag* expected;
    } cases[] = {{"", body},        {nullptr, body},   {"a", a},      {"A\\b", b},
                 {"\\A\\\\B\\", b}, {"A\\C", nullptr}, {"B", nullptr}};
    for (const auto& c : cases) {
        // The output starts as a non-null marker to show that a failed lookup overwrites it with
        // null. Level names match without regard to case, and extra leading, trailing or doubled
        // backslashes are ignored. An empty or null path gives the root itself.
        found = reinterpret_cast<CGoXmlTag*>(1);
        EXPECT_EQ(c.expected != nullptr, GoXmlFindSection(body, c.path, &found)) << (c.path ? c.path : "null");
        EXPECT_EQ(c.expected, found);
    }
}

TEST(GoProfile, ProcessProfileFunctions)
{
    // The process profile is a single object shared by every call, so values written here stay
    // visible to later tests in the process.
    EXPECT_EQ(GoGetProfile(), GoGetProfile());
    ASSERT_EQ(S_OK, GoProfileWriteString("", "LogName", "VaultionMobile"));
    ASSERT_EQ(S_OK, GoProfileWriteInt("", "XmlRpcTimeoutReadWrite", 5000));
    ASSERT_EQ(S_OK, GoProfileWriteDouble("", "Scale", 1.5));
    ASSERT_EQ(S_OK, GoProfileWriteWString("", "Wide", L"w"));
    std::string s;
    int i = 0;
    double d = 0;
    bool b = true;
    std::wstring w;
    EXPECT_EQ(S_OK, GoProfileReadString("", "logname", s, ""));
    EXPECT_EQ("VaultionMobile", s);
    EXPECT_EQ(S_OK, GoProfileReadInt("", "XmlRpcTimeoutReadWrite", &i, 12002));
    EXPECT_EQ(5000, i);
    EXPECT_EQ(S_OK, GoProfileReadDouble("", "Scale", &d, 0));
    EXPECT_EQ(1.5, d);
    EXPECT_EQ(S_OK, GoProfileReadWString("", "Wide", w, L""));
    EXPECT_EQ(L"w", w);
    EXPECT_EQ(E_FAIL, GoProfileReadBool("", "NoSuchFlag", &b, false));
    EXPECT_FALSE(b);
    // "instanceName" is never written here, so the default is returned.
    EXPECT_EQ(E_FAIL, GoProfileReadString("", "instanceName", s, "unknown"));
    EXPECT_EQ("unknown", s);
}

}  // namespace
