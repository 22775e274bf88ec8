// covers the object-security functions and the registry subkey functions
// over a hive of the test's own.
#include "common/PvObjectSecurity.h"

#include "ZiVir/rtl/log/GoLogger.h"
#include "common/PvRegistrySubKeys.h"
#include "platform/Registry.h"
#include "platform/WinError.h"
#include "tests/support/TestLogCapture.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// OWNER_SECURITY_INFORMATION (0x1) | DACL_SECURITY_INFORMATION (0x4) is 5, which shows in the log
// as info=5.
constexpr SECURITY_INFORMATION kOwnerAndDacl = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
constexpr const wchar_t* kRootPath = L"SOFTWARE\\Quillmere\\Secured";
// Owner BA and a protected, auto-inherited DACL that gives KA to SY and BA with object and
// container inheritance. The system writes it back in exactly this form, so read-backs compare
// equal to it.
constexpr const wchar_t* kSecured = L"O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)";

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

class ObjectSecurityTest : public ::testing::Test {
protected:
    // The categories are registered enabled so their messages reach m_log. Each test then starts
    // with the root key freshly created in the test's own hive.
    void SetUp() override
    {
        // The object-security messages and the system-error lines.
        CGoLoggerPtr logger = GoGetLogger();
        ASSERT_TRUE(logger);
        logger->RegisterCategory(kPvObjectSecurityLogCategory, "SECURITY", true);
        logger->RegisterCategory(10, "WIN32", true);
        Create(kRootPath);
    }
    // Runs before the members are destroyed, so every handle is closed before m_registry removes
    // its hive.
    void TearDown() override
    {
        for (HKEY key : m_open) RegCloseKey(key);
    }

    // RegCreateKeyExW also creates missing intermediate keys. ASSERT_EQ inside a helper ends only
    // the helper, so the calling test keeps running after a failed create.
    void Create(const std::wstring& path)
    {
        HKEY key = nullptr;
        ASSERT_EQ(
            RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
        RegCloseKey(key);
    }

    bool Exists(const std::wstring& path)
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != 0) return false;
        RegCloseKey(key);
        return true;
    }

    // Every handle is recorded for TearDown, so tests can pass Open(...) straight into a call. The
    // access argument lets a test withhold rights to force a particular failure.
    HANDLE Open(const std::wstring& path, REGSAM access = KEY_ALL_ACCESS)
    {
        HKEY key = nullptr;
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, access, &key), 0);
        m_open.push_back(key);
        return key;
    }

    // Starts as "unread" so that a read which fails without writing cannot pass for an expected
    // text.
    std::wstring Current(const std::wstring& path, SECURITY_INFORMATION info = kOwnerAndDacl)
    {
        std::wstring sddl = L"unread";
        EXPECT_TRUE(PvGetObjectSecurity(Open(path), SE_REGISTRY_KEY, sddl, info));
        return sddl;
    }

    vmtest::TestRegistryFolder m_registry{"vmobjectsecurity"};
    vmtest::TestLogCapture m_log;
    std::vector<HKEY> m_open;
};

TEST_F(ObjectSecurityTest, TheSameTextChangesNothing)
{
    ASSERT_TRUE(PvSetObjectSecurity(Open(kRootPath), SE_REGISTRY_KEY, kSecured, kOwnerAndDacl));
    const std::string first = m_log.Take();
    EXPECT_TRUE(Contains(first, "Object's SD: \n")) << first;  // nothing recorded yet
    EXPECT_TRUE(Contains(first, "     New SD: O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)")) << first;
    EXPECT_TRUE(Contains(first, "PvSetObjectSecurity - security info changed")) << first;
    // type=4 is SE_REGISTRY_KEY and info=5 is the owner and DACL flags.
    EXPECT_TRUE(Contains(first, ", type=4, info=5, sd=O:BAD:PAI(")) << first;

    // A handle with READ_CONTROL alone cannot write owner or DACL, so this success shows that
    // equal descriptors are compared and no write is attempted.
    ASSERT_TRUE(PvSetObjectSecurity(Open(kRootPath, READ_CONTROL), SE_REGISTRY_KEY, kSecured, kOwnerAndDacl));
    const std::string second = m_log.Take();
    EXPECT_TRUE(Contains(second, "Object's SD: O:BAD:PAI(A;OICI;KA;;;SY)(A;OICI;KA;;;BA)")) << second;
    EXPECT_FALSE(Contains(second, "New SD")) << second;
    EXPECT_FALSE(Contains(second, "changed")) << second;
}

TEST_F(ObjectSecurityTest, AnotherCaseOrOrderIsApplied)
{
    ASSERT_TRUE(PvSetObjectSecurity(Open(kRootPath), SE_REGISTRY_KEY, kSecured, kOwnerAndDacl));
    m_log.Take();

    // Lower case differs as text, so the descriptor is applied, and the system then stores it in
    // its own upper-case form.
    ASSERT_TRUE(PvSetObjectSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"o:bad:pai(a;oici;ka;;;sy)(a;oici;ka;;;ba)",
                                    kOwnerAndDacl));
    EXPECT_TRUE(Contains(m_log.Take(), "security info changed"));
    EXPECT_EQ(Current(kRootPath), kSecured);  // the same descriptor, as the system writes it

    const wchar_t* reordered = L"O:BAD:PAI(A;OICI;KA;;;BA)(A;OICI;KA;;;SY)";
    // The same two ACEs in the other order also count as a change and are stored in the new order.
    ASSERT_TRUE(PvSetObjectSecurity(Open(kRootPath), SE_REGISTRY_KEY, reordered, kOwnerAndDacl));
    EXPECT_TRUE(Contains(m_log.Take(), "     New SD: O:BAD:PAI(A;OICI;KA;;;BA)"));
    EXPECT_EQ(Current(kRootPath), reordered);
}

TEST_F(ObjectSecurityTest, MalformedTextFailsAndChangesNothing)
{
    ASSERT_TRUE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, kSecured, kOwnerAndDacl));
    m_log.Take();

    // Cleared so that the error read afterwards can only come from the call under test.
    SetLastError(0);
    EXPECT_FALSE(PvSetObjectSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"O:BAD:(A;;KA;;SY)", kOwnerAndDacl));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The log carries the failing step and its error code in hex.
    EXPECT_TRUE(
        Contains(m_log.Take(), "PvSetObjectSecurity::ConvertStringSecurityDescriptorToSecurityDescriptor: 0x00000057"));

    // PvSetSecurity fails quietly on text it cannot read.
    EXPECT_FALSE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"O:ZZ", OWNER_SECURITY_INFORMATION));
    EXPECT_EQ(GetLastError(), ERROR_NONE_MAPPED);
    EXPECT_FALSE(Contains(m_log.Take(), "PvSetSecurity"));
    // Neither failure changed the key.
    EXPECT_EQ(Current(kRootPath), kSecured);
}

TEST_F(ObjectSecurityTest, APartAskedForButMissingFromTheTextIsNotApplied)
{
    ASSERT_TRUE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, kSecured, kOwnerAndDacl));
    m_log.Take();

    // An owner-only text with the DACL asked for would leave the key open to all.
    EXPECT_FALSE(PvSetObjectSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"O:SY", kOwnerAndDacl));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_SECURITY_DESCR);
    EXPECT_TRUE(Contains(m_log.Take(), "PvSetObjectSecurity::GetSecurityDescriptorDacl"));
    // The reverse case: a DACL-only text with the owner flag set fails at the owner step.
    EXPECT_FALSE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"D:(A;;KA;;;SY)", kOwnerAndDacl));
    EXPECT_TRUE(Contains(m_log.Take(), "PvSetSecurity::GetSecurityDescriptorOwner"));
    EXPECT_EQ(Current(kRootPath), kSecured);

    // Each part alone, with its own flag, applies.
    ASSERT_TRUE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"O:SY", OWNER_SECURITY_INFORMATION));
    ASSERT_TRUE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"D:(A;;KR;;;WD)", DACL_SECURITY_INFORMATION));
    // The text has no P flag, so the DACL read back is neither protected nor auto-inherited.
    EXPECT_EQ(Current(kRootPath), L"O:SYD:(A;;KR;;;WD)");
    EXPECT_TRUE(Contains(m_log.Take(), "PvSetSecurity - security info changed"));
}

TEST_F(ObjectSecurityTest, FailingSystemCallsAreLoggedWithTheirContext)
{
    std::wstring sddl = L"kept";
    // Without READ_CONTROL the read fails and the out-parameter keeps its old text.
    EXPECT_FALSE(PvGetObjectSecurity(Open(kRootPath, KEY_QUERY_VALUE), SE_REGISTRY_KEY, sddl, kOwnerAndDacl));
    EXPECT_EQ(sddl, L"kept");
    EXPECT_TRUE(Contains(m_log.Take(), "PvSetObjectSecurity::GetSecurityInfo: 0x00000005"));

    // A registry handle read as a file object fails at the read step, before anything is written.
    EXPECT_FALSE(PvSetObjectSecurity(Open(kRootPath), SE_FILE_OBJECT, kSecured, kOwnerAndDacl));
    EXPECT_TRUE(Contains(m_log.Take(), "PvSetObjectSecurity::GetSecurityInfo: 0x00000032"));

    // WRITE_DAC without WRITE_OWNER cannot apply the owner part, so the write itself fails.
    EXPECT_FALSE(PvSetSecurity(Open(kRootPath, WRITE_DAC | READ_CONTROL), SE_REGISTRY_KEY, kSecured, kOwnerAndDacl));
    EXPECT_TRUE(Contains(m_log.Take(), "PvSetSecurity::SetSecurityInfo: 0x00000005"));
}

TEST_F(ObjectSecurityTest, OwnerComesBackAsSidText)
{
    std::wstring owner = L"kept";
    // A freshly created key in this hive reads back with empty descriptor text, so there is no
    // owner SID to convert.
    EXPECT_FALSE(PvGetObjectOwner(Open(kRootPath), SE_REGISTRY_KEY, owner, OWNER_SECURITY_INFORMATION));
    EXPECT_TRUE(Contains(m_log.Take(), "PvGetObjectOwner::PvConvertSidToString"));

    ASSERT_TRUE(PvSetSecurity(Open(kRootPath), SE_REGISTRY_KEY, L"O:BA", OWNER_SECURITY_INFORMATION));
    ASSERT_TRUE(PvGetObjectOwner(Open(kRootPath), SE_REGISTRY_KEY, owner, OWNER_SECURITY_INFORMATION));
    // BA comes back as its numeric SID string, not as the SDDL alias.
    EXPECT_EQ(owner, L"S-1-5-32-544");

    EXPECT_FALSE(
        PvGetObjectOwner(Open(kRootPath, KEY_QUERY_VALUE), SE_REGISTRY_KEY, owner, OWNER_SECURITY_INFORMATION));
    EXPECT_TRUE(Contains(m_log.Take(), "PvGetObjectOwner::GetSecurityInfo: 0x00000005"));
}

TEST_F(ObjectSecurityTest, SecuringSubKeysChangesOnlyTheDirectOnes)
{
    // Returns false both when the root exists without subkeys and when it does not exist.
    EXPECT_FALSE(PvSecureRegistrySubKeys(kRootPath, false));  // no subkeys yet
    EXPECT_FALSE(PvSecureRegistrySubKeys(L"SOFTWARE\\Quillmere\\Missing", false));

    const std::wstring child = std::wstring(kRootPath) + L"\\Child";
    const std::wstring grandChild = child + L"\\GrandChild";
    const std::wstring sibling = std::wstring(kRootPath) + L"\\Sibling";
    // Creating the grandchild creates Child on the way.
    Create(grandChild);
    Create(sibling);

    ASSERT_TRUE(PvSecureRegistrySubKeys(kRootPath, true));
    EXPECT_EQ(Current(child), kSecured);
    EXPECT_EQ(Current(sibling), kSecured);
    // Only direct subkeys are secured, so the grandchild and the root keep their empty descriptor
    // text.
    EXPECT_EQ(Current(grandChild), L"");
    EXPECT_EQ(Current(kRootPath), L"");
    // A second run finds every subkey secured and still succeeds.
    EXPECT_TRUE(PvSecureRegistrySubKeys(kRootPath, false));
}

TEST_F(ObjectSecurityTest, DeletingSubKeysGoesDeepestFirstAndKeepsTheKey)
{
    const std::wstring root = kRootPath;
    for (const wchar_t* path : {L"\\A\\A1\\A1x", L"\\A\\A2", L"\\B\\B1"}) Create(root + path);

    std::vector<std::wstring> deleted;
    const PvRegDeleteKeyEx recordAndDelete = [&](HKEY hive, const wchar_t* subKey, REGSAM view, DWORD reserved) {
        EXPECT_EQ(hive, HKEY_LOCAL_MACHINE);
        EXPECT_EQ(view, KEY_WOW64_64KEY);
        EXPECT_EQ(reserved, 0u);
        // Skips the root and its backslash, so "...\Secured\A\A2" is recorded as "A\A2".
        deleted.emplace_back(subKey + root.size() + 1);
        return RegDeleteKeyExW(hive, subKey, view, reserved);
    };
    SetLastError(0);
    PvDeleteRegistrySubKeys(root, true, recordAndDelete);
    // Deepest first: A1x at depth three, then every depth-two key, then A and B. A parent is not
    // deleted straight after its own children.
    const std::vector<std::wstring> expected = {L"A\\A1\\A1x", L"A\\A1", L"A\\A2", L"B\\B1", L"A", L"B"};
    EXPECT_EQ(deleted, expected);
    // Success leaves the last error as it was set.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_TRUE(Exists(root));
    EXPECT_FALSE(Exists(root + L"\\A"));
    EXPECT_FALSE(Exists(root + L"\\B"));

    // Without the 64-bit view the registry's own deletion runs.
    Create(root + L"\\C\\C1");
    PvDeleteRegistrySubKeys(root, false, nullptr);
    EXPECT_FALSE(Exists(root + L"\\C"));
    EXPECT_TRUE(Exists(root));
}

TEST_F(ObjectSecurityTest, DeletingSubKeysRefusesTheHiveAndReportsFailures)
{
    Create(L"SOFTWARE\\Other");
    SetLastError(0);
    // An empty path is refused with ERROR_INVALID_PARAMETER instead of clearing the hive root.
    PvDeleteRegistrySubKeys(L"", false, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_TRUE(Exists(L"SOFTWARE\\Other"));

    Create(std::wstring(kRootPath) + L"\\Locked");
    // The deleter's failure code comes back through the last error, and the key survives.
    PvDeleteRegistrySubKeys(kRootPath, true,
                            [](HKEY, const wchar_t*, REGSAM, DWORD) { return static_cast<LONG>(ERROR_ACCESS_DENIED); });
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(Exists(std::wstring(kRootPath) + L"\\Locked"));

    SetLastError(0);
    PvDeleteRegistrySubKeys(L"SOFTWARE\\Quillmere\\Missing", false, nullptr);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

}  // namespace
