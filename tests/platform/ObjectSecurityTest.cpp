// covers the owner and DACL recorded beside registry keys: the registry's
// record in the hive file and GetSecurityInfo/SetSecurityInfo over it.
#include "platform/ObjectSecurity.h"

#include "platform/Registry.h"
#include "platform/WinError.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

// Both parts the key's record can hold; Recorded reads these two unless a test asks for one part
// alone.
constexpr SECURITY_INFORMATION kOwnerAndDacl = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
constexpr const wchar_t* kKeyPath = L"SOFTWARE\\Quillmere\\Test";

// Parses SDDL text at revision 1. A parse that fails is reported without stopping the test, and
// the descriptor is still returned, so a bad literal shows up as a failed expectation.
vmplat::SecurityDescriptor Parsed(const wchar_t* sddl)
{
    vmplat::SecurityDescriptor descriptor;
    EXPECT_EQ(vmplat::ParseSddl(sddl, SDDL_REVISION_1, descriptor), 0u);
    return descriptor;
}

// Each test starts with the test key present in the registry kept under m_registry. Handles are
// opened with exactly the rights a test names, because those rights decide what each call may do.
class KeySecurityTest : public ::testing::Test {
protected:
    // The creating handle is closed at once; tests reopen the key with narrower rights through
    // Open.
    void SetUp() override
    {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  0);
        RegCloseKey(key);
    }
    void TearDown() override
    {
        // Closes every handle Open handed out, so a test never has to close its own.
        for (HKEY key : m_open) RegCloseKey(key);
    }

    HKEY Open(REGSAM access)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKeyPath, 0, access, &key), 0);
        m_open.push_back(key);
        return key;
    }

    // Opens a fresh READ_CONTROL handle on each call, reads the asked parts and formats them back
    // as SDDL text, so results compare as strings. With no record this yields an empty string.
    std::wstring Recorded(SECURITY_INFORMATION info = kOwnerAndDacl)
    {
        vmplat::SecurityDescriptor descriptor;
        EXPECT_EQ(GetSecurityInfo(Open(READ_CONTROL), SE_REGISTRY_KEY, info, descriptor), 0u);
        return vmplat::FormatSddl(descriptor, info);
    }

    // Reads the HKLM hive file from disk, so tests can see that a record was written and not just
    // held in memory.
    std::string HiveText() const
    {
        std::ifstream in(m_registry.Dir() + "/HKLM.reg");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    vmtest::TestRegistryFolder m_registry{"vmkeysecurity"};
    std::vector<HKEY> m_open;
};

TEST_F(KeySecurityTest, AKeyWithoutARecordHasNeitherPart)
{
    // A key that only has SetUp's creation behind it has no ";sddl=" line in the hive file at all.
    EXPECT_EQ(Recorded(), L"");
    EXPECT_EQ(HiveText().find(";sddl="), std::string::npos);
}

TEST_F(KeySecurityTest, PartsAreReplacedOneByOneAndKeptInTheHiveFile)
{
    const HKEY key = Open(WRITE_OWNER | WRITE_DAC);
    ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, Parsed(L"O:BA")), 0u);
    EXPECT_EQ(Recorded(), L"O:BA");
    // The text also names an owner, but only the DACL is asked for, so the owner set above must
    // stay.
    ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION,
                              Parsed(L"O:SYD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)")),
              0u);
    // The owner of the second text was not asked for.
    EXPECT_EQ(Recorded(), L"O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)");
    EXPECT_EQ(Recorded(OWNER_SECURITY_INFORMATION), L"O:BA");

    // The record is stored as a ";sddl=" line directly after the key's section header.
    EXPECT_NE(HiveText().find("[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\Test]\n;sddl=O:BAD:PAI(A;OICI;KA;;;SY)"),
              std::string::npos)
        << HiveText();
    // With the cache dropped, the next read must come from the hive file, which shows the record
    // survives a reload.
    vmplat::RegistryDropCacheForTest();
    EXPECT_EQ(Recorded(), L"O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)");
}

TEST_F(KeySecurityTest, APartAskedForButMissingChangesNothing)
{
    const HKEY key = Open(WRITE_OWNER | WRITE_DAC);
    ASSERT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, kOwnerAndDacl, Parsed(L"O:BAD:(A;;KA;;;SY)")), 0u);
    SetLastError(0);
    // The DACL is asked for but the descriptor has only an owner. The call fails, sets the same
    // code as last error, and leaves the owner unapplied as well.
    EXPECT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, kOwnerAndDacl, Parsed(L"O:SY")), ERROR_INVALID_SECURITY_DESCR);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
    // The mirror case: the owner is asked for, but the descriptor carries only a DACL.
    EXPECT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, Parsed(L"D:")),
              ERROR_INVALID_SECURITY_DESCR);
    EXPECT_EQ(Recorded(), L"O:BAD:(A;;KA;;;SY)");
}

TEST_F(KeySecurityTest, HandleRightsDecide)
{
    vmplat::SecurityDescriptor descriptor;
    // Reading needs READ_CONTROL, setting the owner needs WRITE_OWNER and setting the DACL needs
    // WRITE_DAC. Each handle here lacks the one right its call needs.
    EXPECT_EQ(GetSecurityInfo(Open(KEY_QUERY_VALUE), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, descriptor),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetSecurityInfo(Open(WRITE_DAC), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, Parsed(L"O:BA")),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetSecurityInfo(Open(WRITE_OWNER), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, Parsed(L"D:")),
              ERROR_ACCESS_DENIED);
    // None of the refused calls left a record behind.
    EXPECT_EQ(Recorded(), L"");
}

TEST_F(KeySecurityTest, OtherObjectsAndPartsAreNotKept)
{
    const HKEY key = Open(KEY_ALL_ACCESS);
    vmplat::SecurityDescriptor descriptor;
    // Only SE_REGISTRY_KEY objects and only the owner and DACL parts are handled; any other object
    // type or part gets ERROR_NOT_SUPPORTED, even on a handle with every right.
    EXPECT_EQ(GetSecurityInfo(key, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, descriptor), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(SetSecurityInfo(key, SE_KERNEL_OBJECT, OWNER_SECURITY_INFORMATION, Parsed(L"O:BA")), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(GetSecurityInfo(key, SE_REGISTRY_KEY, GROUP_SECURITY_INFORMATION, descriptor), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(SetSecurityInfo(key, SE_REGISTRY_KEY, SACL_SECURITY_INFORMATION, Parsed(L"S:")), ERROR_NOT_SUPPORTED);
    // The last error follows the code returned by the final call.
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
}

TEST_F(KeySecurityTest, ADamagedRecordCountsAsNone)
{
    {
        std::ofstream out(m_registry.Dir() + "/HKLM.reg");
        // Writes a hive whose record names no owner SID. Once the cache is dropped, that record
        // must read as empty rather than fail, and a later set must replace it.
        out << "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Quillmere\\Test]\n;sddl=O:\n";
    }
    vmplat::RegistryDropCacheForTest();
    EXPECT_EQ(Recorded(), L"");
    ASSERT_EQ(SetSecurityInfo(Open(WRITE_OWNER), SE_REGISTRY_KEY, OWNER_SECURITY_INFORMATION, Parsed(L"O:BA")), 0u);
    EXPECT_EQ(Recorded(), L"O:BA");
}

}  // namespace
