// covers the suite's settings profiles and the data folders they are built on.
#include "common/PvSettingsProfile.h"

#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "ZiVir/rtl/system/GoRegKey.h"
#include "common/PvAgentSettingsProfile.h"
#include "common/PvConsoleSettingsProfile.h"
#include "common/PvDataFolders.h"
#include "common/PvServerSettingsProfile.h"
#include "platform/TextConv.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestScopedEnv.h"
#include "tests/support/TestScratchFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Reads from the profile's unnamed section. The "<missing>" default makes an absent name show up
// in the comparison rather than reading as empty.
std::string Value(CGoProfile& profile, const char* name)
{
    std::string value;
    EXPECT_EQ(profile.ReadString("", name, value, "<missing>"), S_OK) << name;
    return value;
}

std::wstring WideValue(CGoProfile& profile, const char* name)
{
    std::wstring value;
    EXPECT_EQ(profile.ReadWString("", name, value, L"<missing>"), S_OK) << name;
    return value;
}

// Reads the process-wide profile, not a given profile object, which is where the profiles publish
// the values tested with it. -1 is both the preset and the default.
int ProcessInt(const char* name)
{
    int value = -1;
    EXPECT_EQ(GoProfileReadInt("", name, &value, -1), S_OK) << name;
    return value;
}

// The common application-data folder, the executable's folder and the
// temporary folder in a scratch folder, and a registry of the test's own.
class SettingsProfileTest : public ::testing::Test {
protected:
    // Only the temporary folder is made. The common and executable roots are left absent for the
    // code under test to create. "file" is a plain file used to block folder creation, and TMPDIR
    // points at the scratch temporary folder.
    void SetUp() override
    {
        m_common = m_dir + "/common";
        m_executable = m_dir + "/exe";
        m_temp = m_dir + "/tmp";
        fs::create_directories(m_temp);
        std::ofstream(m_dir + "/file") << "not a folder";
        m_tmpdir.emplace("TMPDIR", m_temp.c_str());
        PvSetDataFolderRootsForTest(m_common, m_executable);
    }
    // Undoes process-wide state the tests change: the redirected roots, the published default
    // XML-RPC time-out and TMPDIR.
    void TearDown() override
    {
        PvSetDataFolderRootsForTest("", "");
        SetDefaultXmlRpcTimeout(kGoInitialXmlRpcTimeout);
        m_tmpdir.reset();
    }

    // A folder that cannot be made: a file stands in its way.
    std::string Blocked() const { return m_dir + "/file/folder"; }

    // Creates the key if it is missing, then writes each name as a DWORD.
    void SetValues(HKEY root, const wchar_t* path, std::initializer_list<std::pair<const wchar_t*, DWORD>> values)
    {
        CGoRegKey key;
        ASSERT_TRUE(key.Create(root, path, KEY_ALL_ACCESS));
        for (const auto& [name, value] : values) ASSERT_TRUE(key.SetDWORDValue(name, value));
    }

    void SetText(HKEY root, const wchar_t* path, const wchar_t* name, const char* text)
    {
        CGoRegKey key;
        ASSERT_TRUE(key.Create(root, path, KEY_ALL_ACCESS));
        ASSERT_TRUE(key.SetStringValue(name, text));
    }

    vmtest::TestRegistryFolder m_registry{"vmprofile"};
    vmtest::TestScratchFolder m_scratch{"vmprofile"};
    // Initialised from m_scratch, so it depends on m_scratch being declared above it.
    const std::string m_dir = m_scratch.Path();
    std::string m_common;
    std::string m_executable;
    std::string m_temp;
    // Held in an optional so that SetUp can start it after m_temp is set and TearDown can end it
    // explicitly.
    std::optional<vmtest::ScopedEnv> m_tmpdir;
};

TEST_F(SettingsProfileTest, ConsoleProfileKeepsItsFoldersBelowTheCommonFolder)
{
    CPVConsoleSettingsProfile profile;
    const std::string app = m_common + "/Quillmere/QuillmereConsole/";
    const std::string log = app + "LOG/";
    EXPECT_EQ(Value(profile, "AppDir"), app);
    EXPECT_EQ(Value(profile, "LogDir"), log);
    // The debug log folder is the same folder as LogDir, and building the profile creates it.
    EXPECT_EQ(Value(profile, "debuglogdir"), log);
    EXPECT_EQ(Value(profile, "LogName"), "QuillmereConsole");
    EXPECT_EQ(Value(profile, "debuglogfilename"), "QuillmereConsole_Debug.log");
    EXPECT_EQ(Value(profile, "LogFullPath"), log + "QuillmereConsole.log");
    EXPECT_EQ(Value(profile, "PvRootDir"), m_common + "/Quillmere/");
    EXPECT_TRUE(fs::is_directory(log));
    EXPECT_EQ(profile.GetLogLevel(), 2);
}

TEST_F(SettingsProfileTest, WithoutTheKeyTheBuiltInTimeOutsArePublished)
{
    // Set before the profile is built, to show that building it overwrites the default with 10000.
    SetDefaultXmlRpcTimeout(1234);
    CPVConsoleSettingsProfile profile;
    EXPECT_EQ(ProcessInt("XmlRpcTimeoutDefault"), 10000);
    EXPECT_EQ(ProcessInt("XmlRpcTimeoutLong"), 60000);
    EXPECT_EQ(ProcessInt("XmlRpcTimeoutReadWrite"), 12000);
    EXPECT_EQ(GoGetDefaultXmlRpcTimeout(), 10000);

    // SetDefaultXmlRpcTimeout returns the previous value: 10000 first, then the 5000 it just
    // stored.
    EXPECT_EQ(SetDefaultXmlRpcTimeout(5000), 10000);
    EXPECT_EQ(SetDefaultXmlRpcTimeout(5000), 5000);
}

TEST_F(SettingsProfileTest, RegistryTimeOutsReplaceTheBuiltInOnesButZeroDoesNot)
{
    struct Case {
        DWORD stored;
        int kept;
    };
    // A stored 0 keeps the built-in 60000 and 5000 replaces it. Each pass rewrites the same key
    // before building a new profile.
    for (const Case c : {Case{0, 60000}, Case{5000, 5000}}) {
        SetValues(HKEY_CURRENT_USER, kPvConsoleSettingsKey,
                  {{L"XmlRpcTimeoutLong", c.stored}, {L"XmlRpcTimeoutDefault", 2500}, {L"XmlRpcTimeoutReadWrite", 0}});
        CPVConsoleSettingsProfile profile;
        EXPECT_EQ(profile.GetXmlRpcTimeoutLong(), c.kept) << c.stored;
        EXPECT_EQ(ProcessInt("XmlRpcTimeoutLong"), c.kept);
        // A stored 0 for read-write likewise leaves the built-in 12000.
        EXPECT_EQ(profile.GetXmlRpcTimeoutReadWrite(), 12000);
        EXPECT_EQ(ProcessInt("XmlRpcTimeoutDefault"), 2500);
        // A registry default also becomes the process-wide default.
        EXPECT_EQ(GoGetDefaultXmlRpcTimeout(), 2500);
    }
}

TEST_F(SettingsProfileTest, AgentLogPathWithAVariableGivesItsLogFolders)
{
    const std::string logRoot = m_dir + "/logs";
    vmtest::ScopedEnv variable("VMTEST_LOGROOT", logRoot.c_str());
    // The %VMTEST_LOGROOT% part is expanded from the environment when the profile reads LogPath.
    SetText(HKEY_LOCAL_MACHINE, kPvAgentParametersKey, L"LogPath", "%VMTEST_LOGROOT%/Agent");
    SetValues(HKEY_LOCAL_MACHINE, kPvAgentParametersKey, {{L"LogLevel", 4}, {L"LogCategoryFlags", 0x24}});

    CPVAgentSettingsProfile profile;
    EXPECT_EQ(Value(profile, "LogAppProName"), "Application");
    EXPECT_EQ(Value(profile, "LogAppProDir"), logRoot + "/Agent/Application/");
    EXPECT_EQ(Value(profile, "LogDir"), logRoot + "/Agent/QuillmereAgent/");
    EXPECT_EQ(Value(profile, "LogFullPath"), logRoot + "/Agent/QuillmereAgent/QuillmereAgent.log");
    // With LogPath set, the application log folder is created; without it, it is only named.
    EXPECT_TRUE(fs::is_directory(logRoot + "/Agent/Application"));

    int level = 0;
    EXPECT_EQ(profile.ReadInt("", "LogLevel", &level, 0), S_OK);
    EXPECT_EQ(level, 4);
    // The category flags are published to the process-wide profile, so they are read through
    // ProcessInt.
    EXPECT_EQ(ProcessInt("LogCategoryFlags"), 0x24);
}

TEST_F(SettingsProfileTest, AgentWithoutLogPathUsesTheCommonFolders)
{
    CPVAgentSettingsProfile profile;
    const std::string agent = m_common + "/Quillmere/QuillmereAgent/";
    const std::string hdd = m_common + "/Quillmere/EncryptionHDD/";
    EXPECT_EQ(Value(profile, "LogAppProDir"), m_common + "/Quillmere/Application/LOG/");
    EXPECT_FALSE(fs::exists(m_common + "/Quillmere/Application"));  // named, not made
    EXPECT_EQ(Value(profile, "LogDir"), agent + "LOG/");
    EXPECT_EQ(Value(profile, "OutboxDir"), agent + "OUTBOX/");
    EXPECT_EQ(Value(profile, "MSIDir"), agent + "MSI/");
    EXPECT_EQ(Value(profile, "FileIdDbPath"), agent + "PvContentFilterDb.dat");
    // The shadow-copy folders are read as wide strings and compared in their widened form.
    EXPECT_EQ(WideValue(profile, "ShadowCopyDir"), vmplat::Utf8ToWide(agent + "SHADOWCOPY/"));
    EXPECT_EQ(WideValue(profile, "ShadowSessionsDir"), vmplat::Utf8ToWide(agent + "SHADOWCOPY/SESSIONS/"));
    EXPECT_EQ(Value(profile, "VaultionproHDDDir"), hdd);
    EXPECT_EQ(Value(profile, "LogVaultionproHDDDir"), hdd + "LOG/");
    EXPECT_EQ(Value(profile, "MSIVaultionproHDDDir"), hdd + "MSI/");
    EXPECT_EQ(Value(profile, "AVDIR"), m_executable + "/AV/");  // beside the executable only
    EXPECT_EQ(Value(profile, "AVQUARDIR"), agent + "AVQuarantine/");
    EXPECT_EQ(Value(profile, "AppKey"), "SOFTWARE\\Quillmere");
    EXPECT_EQ(profile.GetLogLevel(), 2);
    EXPECT_EQ(ProcessInt("LogCategoryFlags"), 0);
}

TEST_F(SettingsProfileTest, AgentShadowCopyFolderFromTheRegistry)
{
    const std::string shadow = m_dir + "/shadow";
    CGoRegKey key;
    ASSERT_TRUE(key.Create(HKEY_LOCAL_MACHINE, kPvAgentParametersKey, KEY_ALL_ACCESS));
    ASSERT_TRUE(key.SetStringValue(L"ShadowCopyDir", vmplat::Utf8ToWide(shadow).c_str()));
    CPVAgentSettingsProfile profile;
    // A trailing separator is added to the registry path, and the SESSIONS folder below it is
    // created.
    EXPECT_EQ(WideValue(profile, "ShadowCopyDir"), vmplat::Utf8ToWide(shadow + "/"));
    EXPECT_EQ(WideValue(profile, "ShadowSessionsDir"), vmplat::Utf8ToWide(shadow + "/SESSIONS/"));
    EXPECT_TRUE(fs::is_directory(shadow + "/SESSIONS"));
}

TEST_F(SettingsProfileTest, ServerKeepsAShareAsItIsAndItsOwnLogFolder)
{
    CGoRegKey key;
    ASSERT_TRUE(key.Create(HKEY_LOCAL_MACHINE, kPvServerParametersKey, KEY_ALL_ACCESS));
    // A share path is kept as written even though it cannot be reached.
    ASSERT_TRUE(key.SetStringValue(L"ArchivePath", L"\\\\unreachable\\archive"));
    const std::string logs = m_dir + "/serverlogs";
    ASSERT_TRUE(key.SetStringValue(L"logdir", logs.c_str()));

    CPVServerSettingsProfile profile;
    EXPECT_EQ(WideValue(profile, "ArchiveDir"), L"\\\\unreachable\\archive");
    EXPECT_EQ(Value(profile, "LogDir"), logs);  // no separator added
    EXPECT_EQ(Value(profile, "LogDbSyncDir"), logs);
    EXPECT_EQ(Value(profile, "LogDbSyncReadName"), "DSSyncRead");
    EXPECT_EQ(Value(profile, "InboxDir"), m_common + "/Quillmere/QuillmereServer/INBOX/");
    EXPECT_EQ(Value(profile, "FilesDir"), m_common + "/Quillmere/QuillmereServer/FILES/");
    EXPECT_EQ(Value(profile, "ANDROID_LOGS"), m_common + "/Quillmere/QuillmereServer/ANDROID_LOGS/");
}

TEST_F(SettingsProfileTest, ServerArchiveFallsBackWhenItsFolderCannotBeMade)
{
    CGoRegKey key;
    ASSERT_TRUE(key.Create(HKEY_LOCAL_MACHINE, kPvServerParametersKey, KEY_ALL_ACCESS));
    ASSERT_TRUE(key.SetStringValue(L"ArchivePath", vmplat::Utf8ToWide(Blocked()).c_str()));
    CPVServerSettingsProfile profile;
    // The blocked archive path falls back to ARCHIVE under the common server folder.
    EXPECT_EQ(WideValue(profile, "ArchiveDir"), vmplat::Utf8ToWide(m_common + "/Quillmere/QuillmereServer/ARCHIVE/"));
}

TEST_F(SettingsProfileTest, FoldersFallBackBesideTheExecutableThenInTheTemporaryFolderThenTheRoot)
{
    // A folder that exists is made; a file in the folder's place is not one.
    EXPECT_EQ(PvCreateFolder(m_temp), ERROR_SUCCESS);
    EXPECT_NE(PvCreateFolder(m_dir + "/file"), ERROR_SUCCESS);

    std::string folder = "untouched";
    PvSetDataFolderRootsForTest(Blocked(), m_executable);
    // The failure comes back as an HRESULT, and the out-parameter keeps its old text.
    EXPECT_EQ(PvGetCommonDataFolder("Program", "LOG", folder), HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND));
    EXPECT_EQ(folder, "untouched");
    // With the common root blocked, the folder is placed beside the executable.
    EXPECT_EQ(PvGetDataFolder("Program", "LOG"), m_executable + "/LOG/");
    EXPECT_EQ(PvGetDataFolder("QuillmereServer", "FILES", "FILES", "FILES"), m_executable + "/FILES/");

    PvSetDataFolderRootsForTest(Blocked(), Blocked());
    // With both roots blocked, the temporary folder is used, under Quillmere and with the extra
    // name parts: temp/Quillmere/FILES/FILES/.
    EXPECT_EQ(PvGetDataFolder("QuillmereServer", "FILES", "FILES", "FILES"), m_temp + "/Quillmere/FILES/FILES/");
    EXPECT_TRUE(fs::is_directory(m_temp + "/Quillmere/FILES/FILES"));

    // TMPDIR now names a file, so no fallback folder can be made and the answer is the filesystem
    // root.
    vmtest::ScopedEnv noTemp("TMPDIR", (m_dir + "/file").c_str());
    PvGetModuleDataFolder("Program", "LOG", folder);
    EXPECT_EQ(folder, "/");

    // The console profile still comes together.
    CPVConsoleSettingsProfile profile;
    // With every root blocked, the profile's folders are the filesystem root too.
    EXPECT_EQ(Value(profile, "AppDir"), "/");
    EXPECT_EQ(Value(profile, "PvRootDir"), "/");
}

}  // namespace
