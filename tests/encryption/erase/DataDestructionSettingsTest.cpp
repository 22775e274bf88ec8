// covers the secure-erase settings record and the process-wide record's
// functions.
#include "encryption/erase/DataDestructionSettings.h"

#include "ZiVir/rtl/system/GoRegKey.h"
#include "platform/TextConv.h"
#include "tests/support/TestNetwareDirectory.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestScopedEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

// The SID text of the user the tests run as.
std::string OwnSid() { return "S-1-22-1-" + std::to_string(::getuid()); }

// Fixture for the tests that read the registry: each one gets a registry folder whose hive files
// WriteHive replaces, so only the values a test writes can reach the settings record.
class DataDestructionSettingsTest : public ::testing::Test {
protected:
    // Replaces a hive with the text, as another program would have left it.
    void WriteHive(const char* file, const std::string& text)
    {
        // The header line and the blank line make the text a .reg export file. The stream is a
        // temporary, so it is closed and flushed at the end of this statement, before the cache is
        // dropped.
        std::ofstream(m_registry.Dir() + "/" + file) << "Windows Registry Editor Version 5.00\n\n" << text;
        // Dropped after every write, so that values read from the previous hive file cannot answer
        // the next read.
        vmplat::RegistryDropCacheForTest();
    }

    // Writes the value through the registry API instead of a hive file. An ASSERT that fails here
    // returns only from this helper, not from the calling test.
    void SetLanguage(DWORD value)
    {
        CGoRegKey key;
        ASSERT_TRUE(key.Create(HKEY_CURRENT_USER, L"SOFTWARE\\Quillmere\\Quillmere Agent\\Settings", KEY_ALL_ACCESS));
        ASSERT_TRUE(key.SetDWORDValue(L"Language", value));
    }

    // Declared before the environment guards, so it is built first and torn down last.
    vmtest::TestRegistryFolder m_registry{"vmerase-registry"};
    // The machine's own locale must not decide the default language.
    vmtest::ScopedEnv m_lcAll{"LC_ALL", nullptr};
    vmtest::ScopedEnv m_lcMessages{"LC_MESSAGES", nullptr};
    vmtest::ScopedEnv m_lang{"LANG", nullptr};
};

// Needs no registry: only the two fields decide. Methods are the single bits 1, 2, 4, 8 and 16.
// The choice is kept when it shares a bit with the allowed mask; otherwise the lowest allowed
// method bit wins, and 0 means there is none.
TEST(DataDestructionSettingsMethodTest, CurrentMethodIsTheChoiceWhenAllowedElseTheLowestAllowed)
{
    // A record that was never loaded is off and reports method 1.
    const DataDestructionSettings constructed;
    EXPECT_FALSE(constructed.IsEnabled());
    EXPECT_EQ(constructed.GetCurrentMethod(), 1u);

    struct Case {
        const char* name;
        DWORD current;
        DWORD available;
        DWORD expected;
    };
    // Worked examples: 2 is not in 0x0C, whose lowest bit is 4. 0xFFE0 holds only bits above 16,
    // so no method is left and the answer is 0. 6 & 0x04 is not 0, so 6 is returned as it is, both
    // bits included.
    const Case cases[] = {
        {"choice allowed", 8, 0x1F, 8},
        {"choice not allowed", 2, 0x0C, 4},
        {"no choice", 0, 0x0C, 4},
        {"only the last method allowed", 1, 0x10, 16},
        {"nothing allowed", 4, 0, 0},
        {"only bits that are no method", 0, 0xFFE0, 0},
        {"a choice of two bits, one allowed, is kept", 6, 0x04, 6},
    };
    // Each case uses a new record, so no field carries over from the case before.
    for (const Case& c : cases) {
        DataDestructionSettings settings;
        settings.currentMethod = c.current;
        settings.availableMethods = c.available;
        EXPECT_EQ(settings.GetCurrentMethod(), c.expected) << c.name;
    }
}

// Load puts the three fixed system folders first. Then it adds "applications" under the data home
// and under each entry of the data dirs. When XDG_DATA_HOME is unset or relative,
// $HOME/.local/share takes its place. When XDG_DATA_DIRS is unset or empty, /usr/local/share and
// /usr/share take its place.
TEST_F(DataDestructionSettingsTest, LoadProtectsTheSystemAndApplicationFolders)
{
    struct Case {
        const char* name;
        const char* home;
        const char* dataHome;
        const char* dataDirs;
        std::vector<std::wstring> applicationFolders;
    };
    // The first case shows that a trailing slash gives no doubled separator, and that relative and
    // empty entries of XDG_DATA_DIRS are dropped. The third shows that the relative "share" falls
    // back to the home default.
    const Case cases[] = {
        {"variables set",
         "/home/ann",
         "/data/ann/",
         "/srv/share/:relative/share::/opt/share",
         {L"/data/ann/applications", L"/srv/share/applications", L"/opt/share/applications"}},
        {"defaults",
         "/home/ann",
         nullptr,
         nullptr,
         {L"/home/ann/.local/share/applications", L"/usr/local/share/applications", L"/usr/share/applications"}},
        {"relative data home ignored",
         "/home/ann",
         "share",
         "",
         {L"/home/ann/.local/share/applications", L"/usr/local/share/applications", L"/usr/share/applications"}},
    };
    for (const Case& c : cases) {
        // A null value leaves the variable unset for this case. The guards end with the loop body.
        const vmtest::ScopedEnv home("HOME", c.home);
        const vmtest::ScopedEnv dataHome("XDG_DATA_HOME", c.dataHome);
        const vmtest::ScopedEnv dataDirs("XDG_DATA_DIRS", c.dataDirs);
        DataDestructionSettings settings;
        settings.Load();
        // The system folders come first and in this order; the comparison checks the order as well
        // as the members.
        std::vector<std::wstring> expected = {L"/usr", L"/etc", L"/opt"};
        expected.insert(expected.end(), c.applicationFolders.begin(), c.applicationFolders.end());
        EXPECT_EQ(settings.protectedFolders, expected) << c.name;
        EXPECT_EQ(settings.systemDriveRoot, L"/") << c.name;
        EXPECT_EQ(settings.GetLanguage(), 0x409) << c.name;  // no "Language" value
    }
}

// Matching is a case-insensitive prefix test on the loaded folders, plus the system drive root
// itself. "/home/ann/.local/share/app" is a prefix of a protected folder, not inside one, so it is
// not protected. "/us" and the empty path match nothing.
TEST_F(DataDestructionSettingsTest, ProtectedPaths)
{
    const vmtest::ScopedEnv home("HOME", "/home/ann");
    const vmtest::ScopedEnv dataHome("XDG_DATA_HOME", nullptr);
    // Gives /usr/share/applications, which already lies under the protected /usr.
    const vmtest::ScopedEnv dataDirs("XDG_DATA_DIRS", "/usr/share");
    DataDestructionSettings settings;
    settings.Load();

    struct Case {
        const wchar_t* path;
        bool isProtected;
    };
    const Case cases[] = {
        {L"/", true},
        {L"/usr", true},
        {L"/usr/bin/ls", true},
        {L"/USR/Lib", true},   // case is ignored
        {L"/usrlocal", true},  // no separator is asked for after the folder
        {L"/etcetera", true},  // nor here
        {L"/etc/passwd", true},
        {L"/opt/app/data", true},
        {L"/home/ann/.local/share/applications/editor.desktop", true},
        {L"/home/ann/.local/share/app", false},
        {L"/home/ann/report.txt", false},
        {L"/media/usb/report.txt", false},
        {L"/us", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings.IsProtectedPath(c.path), c.isProtected) << vmplat::WideToUtf8(c.path);
    }

    // A record that was never loaded protects nothing.
    const DataDestructionSettings constructed;
    // With no folders and no root loaded, even "/" is not protected.
    EXPECT_FALSE(constructed.IsProtectedPath(L"/usr/bin"));
    EXPECT_FALSE(constructed.IsProtectedPath(L"/"));
}

// State and AvailableMethods come from the machine key named by the running user's SID. The key of
// the other SID, with State 0 and methods 0x10, must not be read. CurrentMethod and Language come
// from the current user's hive.
TEST_F(DataDestructionSettingsTest, ReadRegistryTakesTheNumbersOfThisUser)
{
    WriteHive("HKLM.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\" + OwnSid() +
                              "]\n"
                              "\"State\"=dword:00000001\n"
                              "\"AvailableMethods\"=dword:0000000c\n\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\S-1-22-1-4000000]\n"
                              "\"State\"=dword:00000000\n"
                              "\"AvailableMethods\"=dword:00000010\n");
    WriteHive("HKCU.reg",
              "[HKEY_CURRENT_USER\\SOFTWARE\\Quillmere\\DataDestruction]\n"
              "\"CurrentMethod\"=dword:00000002\n\n"
              "[HKEY_CURRENT_USER\\SOFTWARE\\Quillmere\\Quillmere Agent\\Settings]\n"
              "\"Language\"=dword:00000407\n");
    DataDestructionSettings settings;
    // ReadRegistry alone: no environment or folder setup is needed for these fields.
    settings.ReadRegistry();
    EXPECT_TRUE(settings.IsEnabled());
    EXPECT_EQ(settings.state, 1u);
    EXPECT_EQ(settings.availableMethods, 0x0Cu);
    EXPECT_EQ(settings.currentMethod, 2u);
    // Worked: CurrentMethod 2 and AvailableMethods 0x0C share no bit, so the lowest allowed
    // method, 4, is used.
    EXPECT_EQ(settings.GetCurrentMethod(), 4u);  // 2 is not allowed
    EXPECT_EQ(settings.GetLanguage(), 0x407);
}

// Values of the wrong type leave the fields unchanged. Here that means a string, a two-byte binary
// and an eight-byte QWORD (hex(b)). So do hives that are missing, and keys with no SID or with
// another user's SID.
TEST_F(DataDestructionSettingsTest, ValuesThatAreNoNumbersOrMissingLeaveTheFields)
{
    const std::string machineKey = "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\" + OwnSid() + "]\n";
    struct Case {
        const char* name;
        std::string machine;
        std::string user;
    };
    // "No hives" still writes files, holding only the .reg header and no keys.
    const Case cases[] = {
        {"no hives", "", ""},
        {"texts and short or long binary values", machineKey + "\"State\"=\"1\"\n\"AvailableMethods\"=hex:0c,00\n",
         "[HKEY_CURRENT_USER\\SOFTWARE\\Quillmere\\DataDestruction]\n"
         "\"CurrentMethod\"=hex(b):02,00,00,00,00,00,00,00\n"
         "[HKEY_CURRENT_USER\\SOFTWARE\\Quillmere\\Quillmere Agent\\Settings]\n"
         "\"Language\"=\"1031\"\n"},
        {"numbers of another user only",
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction]\n\"State\"=dword:00000001\n"
         "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\S-1-22-1-4000000]\n\"State\"=dword:00000001\n",
         ""},
    };
    for (const Case& c : cases) {
        WriteHive("HKLM.reg", c.machine);
        WriteHive("HKCU.reg", c.user);
        DataDestructionSettings settings;
        // The preset values differ from anything the hives could give; hex:0c, for example, would
        // be 0x0C and not 0x11. So any overwrite shows.
        settings.state = 0;
        settings.availableMethods = 0x11;
        settings.currentMethod = 0x10;
        settings.language = 0x40C;
        settings.ReadRegistry();
        EXPECT_EQ(settings.state, 0u) << c.name;
        EXPECT_EQ(settings.availableMethods, 0x11u) << c.name;
        EXPECT_EQ(settings.currentMethod, 0x10u) << c.name;
        EXPECT_EQ(settings.language, 0x40C) << c.name;
    }
}

// A registry value keeps only its primary language, the low 10 bits of the id. That language is
// then mapped to the suite's id for it: 0xC07 & 0x3FF is 7, which gives 0x407. Chinese always
// becomes 2052. A language that is not in the suite, 0 and 0xFFFFFFFF all give 0x409.
TEST_F(DataDestructionSettingsTest, LanguageIsASuiteLanguageWithItsDefaultSublanguage)
{
    struct Case {
        DWORD value;
        LANGID expected;
    };
    const Case cases[] = {
        {0x407, 0x407},  // German
        {0xC07, 0x407},  // Austrian German: the sublanguage is not kept
        {7, 0x407},      // a primary language alone
        {0x419, 0x419},  // Russian keeps its own id
        {4, 2052},       // Chinese is simplified Chinese
        {0x404, 2052},   //   whatever its sublanguage
        {0x816, 0x416},  // Portuguese
        {0x413, 0x409},  // Dutch is no suite language: English
        {0, 0x409},     {0xFFFFFFFF, 0x409},
    };
    for (const Case& c : cases) {
        // Writes through the registry API into this test's registry folder. Each case overwrites
        // the previous value.
        SetLanguage(c.value);
        DataDestructionSettings settings;
        settings.ReadRegistry();
        EXPECT_EQ(settings.GetLanguage(), c.expected) << std::hex << c.value;
    }
}

// The locale is taken from the first of LC_ALL, LC_MESSAGES and LANG that is set and not empty.
// The territory picks the sublanguage, and the codeset and @modifier are ignored. Unlike a
// registry value, a locale keeps its sublanguage and is not narrowed to suite languages: nl_BE
// gives 0x813 and zh_TW gives 0x404. C, POSIX and unknown names give 0x409.
TEST_F(DataDestructionSettingsTest, TheDefaultLanguageIsTheLocalesUntilTheAgentNamesOne)
{
    struct Case {
        const char* lcAll;
        const char* lcMessages;
        const char* lang;
        LANGID expected;
    };
    const Case cases[] = {
        {nullptr, nullptr, "de_DE.UTF-8", 0x407},
        {nullptr, nullptr, "de_AT", 0xC07},
        {nullptr, nullptr, "de_BE.UTF-8", 0x407},  // an unknown territory: the language's default
        {nullptr, nullptr, "fr", 0x40C},
        {nullptr, nullptr, "pt_PT.UTF-8@euro", 0x816},
        {nullptr, nullptr, "zh_TW.Big5", 0x404},
        {nullptr, nullptr, "es_ES.UTF-8", 0xC0A},
        {nullptr, "ru_RU.UTF-8", "de_DE.UTF-8", 0x419},  // messages before the general locale
        {"it_IT", "ru_RU.UTF-8", "de_DE.UTF-8", 0x410},  // LC_ALL before both
        {"", "", "nl_BE", 0x813},                        // empty variables count as unset
        {nullptr, nullptr, "C.UTF-8", 0x409},
        {nullptr, nullptr, "POSIX", 0x409},
        {nullptr, nullptr, "xx_YY", 0x409},
        {nullptr, nullptr, nullptr, 0x409},
    };
    for (const Case& c : cases) {
        // These shadow the fixture's guards for one case and restore them when the loop body ends.
        const vmtest::ScopedEnv lcAll("LC_ALL", c.lcAll);
        const vmtest::ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        const vmtest::ScopedEnv lang("LANG", c.lang);
        DataDestructionSettings settings;
        settings.Load();
        EXPECT_EQ(settings.GetLanguage(), c.expected) << (c.lang ? c.lang : "no LANG");
    }

    // The agent's setting still wins.
    const vmtest::ScopedEnv lang("LANG", "ru_RU.UTF-8");
    // With LANG set to Russian, which alone would give 0x419, the agent's 0x407 must still be
    // reported.
    SetLanguage(0x407);
    DataDestructionSettings settings;
    settings.Load();
    EXPECT_EQ(settings.GetLanguage(), 0x407);
}

// The fake directory gives the user a 16-byte GUID. The machine key named by those bytes, written
// as hex in order, is preferred over the key named by the SID. So State is 7 and not 1.
TEST_F(DataDestructionSettingsTest, TheDirectoryUsersGuidNamesTheMachinesKey)
{
    vmtest::FakeDirectory directory;
    directory.attributes = {
        {"GUID",
         SYN_OCTET_STRING,
         {{0x0A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x60, 0x71, 0x82, 0x93, 0xA4, 0xB5, 0xC6, 0xD7, 0xE8, 0xF9}},
         {}}};
    // Library loading goes through this fake, which counts the libraries given back.
    vmtest::FakeLoader loader;
    vmtest::g_directory = &directory;
    CNetwareLibrary::SetModuleLoaderForTest(&loader);

    WriteHive("HKLM.reg",
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\0A1B2C3D4E5F60718293A4B5C6D7E8F9]\n"
              "\"State\"=dword:00000007\n\n"
              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\" +
                  OwnSid() + "]\n\"State\"=dword:00000001\n");
    DataDestructionSettings settings;
    settings.ReadRegistry();
    EXPECT_EQ(settings.state, 7u);
    // The libraries are given back once the identity is known.
    EXPECT_EQ(loader.freed, 3);

    // A user the directory does not know falls back to the process's user.
    directory.authenticated = false;
    // The same record is read again, now without an authenticated directory user, so the SID key's
    // State 1 replaces the 7.
    settings.ReadRegistry();
    EXPECT_EQ(settings.state, 1u);

    // The fake loader and directory are globals. They are cleared so that later tests do not reach
    // objects destroyed at the end of this one.
    CNetwareLibrary::SetModuleLoaderForTest(nullptr);
    vmtest::g_directory = nullptr;
}

// After the first load, Bob's application folder is protected and the method is 1, the only
// allowed one. The second load must replace the folder list, not add to it. With methods 0x18 and
// no CurrentMethod in the user's hive, it must give 8, the lowest allowed bit.
TEST_F(DataDestructionSettingsTest, TheFreeFunctionsShareOneRecord)
{
    // The record is the process's and outlives a run of this test, so the
    // run begins with a load of its own that the next one must replace.
    const wchar_t* const bobsApplication = L"/home/bob/.local/share/applications/viewer.desktop";
    {
        // Scoped to this block, so the second load sees Ann's data home instead.
        const vmtest::ScopedEnv dataHome("XDG_DATA_HOME", "/home/bob/.local/share");
        WriteHive("HKLM.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\" + OwnSid() +
                                  "]\n\"State\"=dword:00000000\n\"AvailableMethods\"=dword:00000001\n");
        LoadDataDestructionSettings();
    }
    EXPECT_FALSE(IsDataDestructionEnabled());
    EXPECT_EQ(GetDataDestructionMethod(), 1u);
    EXPECT_TRUE(IsDataDestructionProtectedPath(bobsApplication));

    const vmtest::ScopedEnv dataHome("XDG_DATA_HOME", "/home/ann/.local/share");
    WriteHive("HKLM.reg", "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\DataDestruction\\" + OwnSid() +
                              "]\n\"State\"=dword:00000001\n\"AvailableMethods\"=dword:00000018\n");
    LoadDataDestructionSettings();
    EXPECT_TRUE(IsDataDestructionEnabled());
    EXPECT_EQ(GetDataDestructionMethod(), 8u);
    EXPECT_EQ(GetDataDestructionLanguage(), 0x409);
    EXPECT_TRUE(IsDataDestructionProtectedPath(L"/etc/hosts"));
    // Bob's folder was only in the first load's list, so this shows the list was replaced.
    EXPECT_FALSE(IsDataDestructionProtectedPath(bobsApplication));
    EXPECT_FALSE(IsDataDestructionProtectedPath(L"/home/ann/report.txt"));

    WriteHive("HKCU.reg",
              "[HKEY_CURRENT_USER\\SOFTWARE\\Quillmere\\Quillmere Agent\\Settings]\n"
              "\"Language\"=dword:0000000a\n");
    // Only the registry is read again. The language 0x0A is mapped to 0x40A, Spanish with its
    // default sublanguage, and the folder list is not touched.
    ReadDataDestructionRegistry();
    EXPECT_EQ(GetDataDestructionLanguage(), 0x40A);
}

}  // namespace
