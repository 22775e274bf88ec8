/*
 * Tests CGoRegKey against the raw registry API. Each test gets its own hive folder and a fresh
 * test key opened through CGoRegKey, along with a second raw handle on the same key. Values
 * written through the class are checked byte for byte with RegQueryValueExW. Odd data stored with
 * RegSetValueExW is read back through the class. The cases cover how each value type is stored,
 * failed reads that set GetLastError and leave outputs unchanged, termination of narrow buffers,
 * parsing of multi-string data, opening, creating and enumerating keys, and recursive deletion.
 */
#include "ZiVir/rtl/system/GoRegKey.h"

#include "platform/TextConv.h"
#include "platform/WinError.h"
#include "tests/support/CountingGuid.h"
#include "tests/support/TestRegistryFolder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// This path lies under HKEY_CURRENT_USER, inside the per-test hive folder.
constexpr const wchar_t* kTestKey = L"Software\\Quillmere\\RegKeyTest";

// Converts text to the UTF-16LE byte form that string values are expected to have in the store.
Bytes Utf16(std::wstring_view text) { return vmplat::WideToUtf16LE(text); }

// Puts the hives into a folder of the test's own and gives every test a
// fresh, open test key, plus a raw handle on it for checking what is stored.
class RegKeyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Create opens the key, or makes it if it is missing. If this assertion fails, the test
        // body is skipped.
        ASSERT_TRUE(m_key.Create(HKEY_CURRENT_USER, kTestKey, KEY_ALL_ACCESS));
        // The raw handle is independent of m_key, so checks through it do not depend on the class
        // under test.
        ASSERT_EQ(ERROR_SUCCESS,
                  static_cast<DWORD>(RegOpenKeyExW(HKEY_CURRENT_USER, kTestKey, 0, KEY_ALL_ACCESS, &m_raw)));
    }

    void TearDown() override
    {
        m_key.Close();
        // m_raw stays nullptr if the raw open in SetUp failed, so it is closed only when it was
        // actually opened.
        if (m_raw != nullptr) RegCloseKey(m_raw);
    }

    // Type and bytes as the store keeps them (strings as UTF-16LE).
    std::pair<DWORD, Bytes> Stored(const wchar_t* name) const
    {
        DWORD type = 0;
        DWORD size = 0;
        // The first query passes a null buffer to learn the size. The second query fills a buffer
        // of that size.
        EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExW(m_raw, name, nullptr, &type, nullptr, &size)));
        Bytes data(size);
        EXPECT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExW(m_raw, name, nullptr, &type, data.data(), &size)));
        return {type, data};
    }

    // Writes bytes directly, to give the class data it would never write itself: strings without a
    // terminator, a REG_BINARY value of the wrong length, or a list stored as REG_SZ.
    void StoreRaw(const wchar_t* name, DWORD type, const Bytes& data) const
    {
        const auto size = static_cast<DWORD>(data.size());
        ASSERT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegSetValueExW(m_raw, name, 0, type, data.data(), size)));
    }

    // Declared before m_key, so the folder outlives the key the fixture holds.
    vmtest::TestRegistryFolder m_registry{"vmregkey"};
    CGoRegKey m_key;
    HKEY m_raw = nullptr;
};

TEST_F(RegKeyTest, EachTypeRoundTripsAndIsStoredAsWindowsStoresIt)
{
    const std::string narrow = "Grüße aus Köln";
    const std::wstring wide = L"Ünïcode \u2713 \U0001D11E";  // a surrogate pair in UTF-16
    // Letters beyond ASCII in every string form.
    const std::vector<std::string> multi = {"eins", "zwei \u00E9", "\u6F22\u5B57"};
    const Bytes binary = {0x00, 0xFF, 0x10, 0x00, 0x7F};
    const GUID guid = vmtest::CountingGuid();

    struct Case {
        const wchar_t* name;
        std::function<bool(CGoRegKey&)> write;
        DWORD type;
        Bytes stored;
        std::function<void(CGoRegKey&)> readBack;
    };
    const std::vector<Case> cases = {
        {L"Dword", [](CGoRegKey& k) { return k.SetDWORDValue(L"Dword", 0xDEADBEEF); }, REG_DWORD,
         Bytes{0xEF, 0xBE, 0xAD, 0xDE},
         [](CGoRegKey& k) {
             // 0xDEADBEEF is stored little-endian, as EF BE AD DE.
             DWORD value = 0;
             EXPECT_TRUE(k.QueryDWORDValue(L"Dword", &value));
             EXPECT_EQ(0xDEADBEEFu, value);
         }},
        // Strings are stored without a terminator.
        {L"Narrow", [&](CGoRegKey& k) { return k.SetStringValue(L"Narrow", narrow.c_str()); }, REG_SZ,
         Utf16(vmplat::Utf8ToWide(narrow)),
         [&](CGoRegKey& k) {
             // Narrow UTF-8 input is converted to UTF-16 for storage. It must read back the same
             // as a narrow string, as a wide string, and into a fixed char buffer.
             std::string a;
             std::wstring w;
             char buffer[64];
             EXPECT_TRUE(k.QueryStringValue(L"Narrow", a));
             EXPECT_TRUE(k.QueryStringValue(L"Narrow", w));
             EXPECT_TRUE(k.QueryStringValue(L"Narrow", sizeof(buffer), buffer));
             EXPECT_EQ(narrow, a);
             EXPECT_EQ(vmplat::Utf8ToWide(narrow), w);
             EXPECT_EQ(narrow, std::string(buffer));
         }},
        {L"Wide", [&](CGoRegKey& k) { return k.SetStringValue(L"Wide", wide.c_str()); }, REG_SZ, Utf16(wide),
         [&](CGoRegKey& k) {
             std::wstring w;
             std::string a;
             EXPECT_TRUE(k.QueryStringValue(L"Wide", w));
             EXPECT_TRUE(k.QueryStringValue(L"Wide", a));
             EXPECT_EQ(wide, w);
             EXPECT_EQ(vmplat::WideToUtf8(wide), a);
         }},
        {L"Multi", [&](CGoRegKey& k) { return k.SetMultiStringValue(L"Multi", multi); }, REG_MULTI_SZ,
         Utf16(std::wstring(L"eins") + L'\0' + L"zwei \u00E9" + L'\0' + L"\u6F22\u5B57" + L'\0' + L'\0'),
         [&](CGoRegKey& k) {
             // REG_MULTI_SZ is stored as each string followed by a NUL, with one extra NUL at the
             // end.
             std::vector<std::string> list = {"kept"};  // appended to, not replaced
             EXPECT_TRUE(k.QueryMultiStringValue(L"Multi", list));
             EXPECT_EQ((std::vector<std::string>{"kept", "eins", "zwei \u00E9", "\u6F22\u5B57"}), list);
         }},
        {L"Binary",
         [&](CGoRegKey& k) { return k.SetBinaryValue(L"Binary", binary.data(), static_cast<DWORD>(binary.size())); },
         REG_BINARY, binary,
         [&](CGoRegKey& k) {
             // QueryBinaryValue allocates the buffer it returns, and the test frees it with
             // std::free. QueryValue instead fills the caller's buffer: size goes in as 16 and
             // comes back as 5.
             void* data = nullptr;
             DWORD size = 0;
             EXPECT_TRUE(k.QueryBinaryValue(L"Binary", &size, &data));
             ASSERT_NE(nullptr, data);
             EXPECT_EQ(binary, Bytes(static_cast<BYTE*>(data), static_cast<BYTE*>(data) + size));
             std::free(data);
             Bytes copy(16);
             DWORD copySize = static_cast<DWORD>(copy.size());
             EXPECT_TRUE(k.QueryValue(L"Binary", &copySize, copy.data()));
             copy.resize(copySize);
             EXPECT_EQ(binary, copy);
         }},
        {L"Guid", [&](CGoRegKey& k) { return k.SetGUIDValue(L"Guid", guid); }, REG_SZ,
         Utf16(L"{03020100-0504-0706-0809-0A0B0C0D0E0F}"),
         [&](CGoRegKey& k) {
             // A GUID is stored as REG_SZ text in the braced form shown above.
             GUID read;
             EXPECT_TRUE(k.QueryGUIDValue(L"Guid", &read));
             EXPECT_EQ(guid, read);
         }},
    };

    for (const Case& c : cases) {
        SCOPED_TRACE(vmplat::WideToUtf8(c.name));
        ASSERT_TRUE(c.write(m_key));
        const auto [type, data] = Stored(c.name);
        EXPECT_EQ(c.type, type);
        EXPECT_EQ(c.stored, data);
        c.readBack(m_key);
        // Replacing keeps one value of the name.
        ASSERT_TRUE(c.write(m_key));
    }
    // The count must equal cases.size(), which is 6. This shows that each second write replaced
    // the value instead of adding another.
    std::wstring name;
    DWORD count = 0;
    while (m_key.EnumValue(count, name, nullptr, nullptr)) ++count;
    EXPECT_EQ(cases.size(), count);
}

TEST_F(RegKeyTest, FailedReadsReportTheErrorAndLeaveTheOutputs)
{
    std::string narrow = "before";
    std::wstring wide = L"before";
    DWORD dword = 7;
    GUID guid = vmtest::CountingGuid();
    std::vector<std::string> list = {"before"};

    // A missing value returns false and sets ERROR_FILE_NOT_FOUND. Each output variable keeps its
    // earlier contents.
    EXPECT_FALSE(m_key.QueryStringValue(L"Missing", narrow));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_FALSE(m_key.QueryStringValue(L"Missing", wide));
    EXPECT_FALSE(m_key.QueryDWORDValue(L"Missing", &dword));
    EXPECT_FALSE(m_key.QueryMultiStringValue(L"Missing", list));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
    EXPECT_EQ("before", narrow);
    EXPECT_EQ(L"before", wide);
    EXPECT_EQ(7u, dword);
    EXPECT_EQ(std::vector<std::string>{"before"}, list);

    // Too long for a DWORD.
    StoreRaw(L"Wide8", REG_BINARY, Bytes(8, 0x11));
    // Eight stored bytes do not fit in a 4-byte DWORD. The read fails with ERROR_MORE_DATA, and
    // dword keeps the value 7.
    EXPECT_FALSE(m_key.QueryDWORDValue(L"Wide8", &dword));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(7u, dword);

    // Text that is no GUID, and text too long for the GUID buffer.
    ASSERT_TRUE(m_key.SetStringValue(L"NotGuid", "{not-a-guid}"));
    // Text that does not parse as a GUID gives ERROR_INVALID_DATA.
    EXPECT_FALSE(m_key.QueryGUIDValue(L"NotGuid", &guid));
    EXPECT_EQ(ERROR_INVALID_DATA, GetLastError());
    const std::string longText = "{03020100-0504-0706-0809-0A0B0C0D0E0F}" + std::string(30, ' ');
    ASSERT_TRUE(m_key.SetStringValue(L"LongGuid", longText.c_str()));
    // The valid GUID text followed by 30 spaces is too long for the GUID read buffer. The read
    // gives ERROR_MORE_DATA and leaves guid unchanged, still equal to the CountingGuid value.
    EXPECT_FALSE(m_key.QueryGUIDValue(L"LongGuid", &guid));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(vmtest::CountingGuid(), guid);

    // Reading a key that is not open.
    CGoRegKey closed;
    // A default-constructed key is not open, so every read fails with ERROR_INVALID_HANDLE.
    EXPECT_FALSE(closed.QueryStringValue(L"x", narrow));
    EXPECT_EQ(ERROR_INVALID_HANDLE, GetLastError());
}

TEST_F(RegKeyTest, NarrowBufferAlwaysEndsWithATerminator)
{
    ASSERT_TRUE(m_key.SetStringValue(L"Text", "abcd"));  // 4 bytes, no terminator stored

    char exact[5];
    // The buffer is filled with 'X' first, so STREQ only passes if the terminator was actually
    // written. Five bytes hold the 4 letters plus the NUL.
    std::memset(exact, 'X', sizeof(exact));
    EXPECT_TRUE(m_key.QueryStringValue(L"Text", sizeof(exact), exact));
    EXPECT_STREQ("abcd", exact);

    // Four bytes would take the text but leave no room for its end.
    char tight[4];
    std::memset(tight, 'X', sizeof(tight));
    EXPECT_FALSE(m_key.QueryStringValue(L"Text", sizeof(tight), tight));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    // When the read fails, the first byte is set to NUL, so the caller still has a valid empty
    // string.
    EXPECT_EQ('\0', tight[0]);

    char small[2] = {'X', 'X'};
    EXPECT_FALSE(m_key.QueryStringValue(L"Text", sizeof(small), small));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ('\0', small[0]);

    // A terminator stored with the text fits exactly.
    StoreRaw(L"WithNul", REG_SZ, Utf16(std::wstring(L"abc") + L'\0'));
    char withNul[4];
    // A NUL stored in the value counts as the terminator, so "abc" plus NUL fills exactly 4 bytes.
    EXPECT_TRUE(m_key.QueryStringValue(L"WithNul", sizeof(withNul), withNul));
    EXPECT_STREQ("abc", withNul);
}

TEST_F(RegKeyTest, MultiStringForms)
{
    struct Case {
        const char* label;
        DWORD type;
        std::wstring data;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"semicolon list in REG_SZ", REG_SZ, L"a;b;c", {"a", "b", "c"}},
        {"empty text in the middle ends the list",
         REG_MULTI_SZ,
         std::wstring(L"a") + L'\0' + L'\0' + L"b" + L'\0',
         {"a"}},
        {"no terminator at the end", REG_MULTI_SZ, std::wstring(L"x") + L'\0' + L"yz", {"x", "yz"}},
        {"empty data", REG_MULTI_SZ, L"", {}},
        {"text longer in UTF-8 than in UTF-16",
         REG_MULTI_SZ,
         std::wstring(L"\u6F22\u5B57\u6F22\u5B57") + L'\0' + L'\0',
         {"\u6F22\u5B57\u6F22\u5B57"}},
    };
    // Each case overwrites List with raw data and reads it back into a fresh, empty vector.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        StoreRaw(L"List", c.type, Utf16(c.data));
        std::vector<std::string> list;
        EXPECT_TRUE(m_key.QueryMultiStringValue(L"List", list));
        EXPECT_EQ(c.expected, list);
    }

    // An empty list is one NUL in the narrow form.
    ASSERT_TRUE(m_key.SetMultiStringValue(L"Empty", {}));
    DWORD type = 0;
    DWORD size = 0;
    // The ANSI query reports the size in the narrow form.
    ASSERT_EQ(ERROR_SUCCESS, static_cast<DWORD>(RegQueryValueExA(m_raw, "Empty", nullptr, &type, nullptr, &size)));
    EXPECT_EQ(REG_MULTI_SZ, type);
    EXPECT_EQ(1u, size);
    std::vector<std::string> list;
    EXPECT_TRUE(m_key.QueryMultiStringValue(L"Empty", list));
    EXPECT_TRUE(list.empty());
}

TEST_F(RegKeyTest, OpeningCreatingAndEnumerating)
{
    // The constructor attempts the open itself. When the path does not exist, the key stays closed
    // and the error is ERROR_FILE_NOT_FOUND.
    CGoRegKey missing(HKEY_CURRENT_USER, L"Software\\Quillmere\\NoSuchKey", KEY_READ);
    EXPECT_FALSE(missing.IsOpen());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

    CGoRegKey child;
    // Each Create on the same object moves it to the new key.
    ASSERT_TRUE(child.Create(m_raw, L"Beta", KEY_ALL_ACCESS));
    ASSERT_TRUE(child.SetDWORDValue(L"Which", 2));
    ASSERT_TRUE(child.Create(m_raw, L"Alpha", KEY_ALL_ACCESS));
    ASSERT_TRUE(child.SetDWORDValue(L"Which", 1));
    // Creating an existing key opens it.
    ASSERT_TRUE(child.Create(m_raw, L"beta", KEY_ALL_ACCESS));
    DWORD which = 0;
    EXPECT_TRUE(child.QueryDWORDValue(L"Which", &which));
    EXPECT_EQ(2u, which);

    // Open on a key already held gives the new key.
    ASSERT_TRUE(child.Open(m_raw, L"Alpha", KEY_READ));
    EXPECT_TRUE(child.QueryDWORDValue(L"Which", &which));
    EXPECT_EQ(1u, which);
    // A failed Open leaves child closed rather than keeping the key it held before.
    EXPECT_FALSE(child.Open(m_raw, L"Gamma", KEY_READ));
    EXPECT_FALSE(child.IsOpen());

    wchar_t name[16];
    // The test expects index 0 to be Alpha, even though Beta was created first.
    ASSERT_TRUE(m_key.EnumKey(0, 16, name));
    EXPECT_STREQ(L"Alpha", name);
    // A buffer of 3 characters cannot hold "Alpha" with its terminator, so the result is
    // ERROR_MORE_DATA. Index 2 is past the two subkeys, so it gives ERROR_NO_MORE_ITEMS.
    EXPECT_FALSE(m_key.EnumKey(0, 3, name));  // too small for "Alpha"
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_FALSE(m_key.EnumKey(2, 16, name));
    EXPECT_EQ(ERROR_NO_MORE_ITEMS, GetLastError());

    // Index 1 opens Beta into child. A failing index closes child.
    ASSERT_TRUE(m_key.OpenSubKeyByIndex(1, child));
    EXPECT_TRUE(child.QueryDWORDValue(L"Which", &which));
    EXPECT_EQ(2u, which);
    EXPECT_FALSE(m_key.OpenSubKeyByIndex(2, child));
    EXPECT_FALSE(child.IsOpen());

    ASSERT_TRUE(m_key.SetStringValue(L"First", L"12345"));
    ASSERT_TRUE(m_key.SetDWORDValue(L"Second", 5));
    std::wstring valueName;
    DWORD type = 0;
    DWORD size = 0;
    ASSERT_TRUE(m_key.EnumValue(0, valueName, &type, &size));
    EXPECT_EQ(L"First", valueName);
    EXPECT_EQ(REG_SZ, type);
    // "12345" is 5 UTF-16 units, which is 10 bytes with no terminator counted.
    EXPECT_EQ(10u, size);
    ASSERT_TRUE(m_key.EnumValue(1, valueName, &type, &size));
    EXPECT_EQ(L"Second", valueName);
    EXPECT_FALSE(m_key.EnumValue(2, valueName, &type, &size));
    // When EnumValue fails past the last value, it clears the name.
    EXPECT_TRUE(valueName.empty());

    EXPECT_TRUE(m_key.DeleteValue(L"First"));
    // Deleting the value a second time fails with ERROR_FILE_NOT_FOUND.
    EXPECT_FALSE(m_key.DeleteValue(L"First"));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

TEST_F(RegKeyTest, RecursiveDeleteRemovesATreeThatThePlainDeleteRefuses)
{
    // Create makes the intermediate keys, so these three paths build a tree two and three levels
    // deep.
    for (const wchar_t* path : {L"Tree\\A\\A1\\Deep", L"Tree\\A\\A2", L"Tree\\B"}) {
        CGoRegKey key;
        ASSERT_TRUE(key.Create(m_raw, path, KEY_ALL_ACCESS));
        ASSERT_TRUE(key.SetStringValue(L"Path", path));
    }

    // A plain delete refuses a key that has subkeys, with ERROR_ACCESS_DENIED, and leaves the
    // whole tree in place.
    EXPECT_FALSE(m_key.DeleteSubKey(L"Tree", false));
    EXPECT_EQ(ERROR_ACCESS_DENIED, GetLastError());
    CGoRegKey deep(m_raw, L"Tree\\A\\A1\\Deep", KEY_READ);
    EXPECT_TRUE(deep.IsOpen());
    deep.Close();

    // The recursive delete removes every level, so reopening Tree fails.
    EXPECT_TRUE(m_key.DeleteSubKey(L"Tree", true));
    CGoRegKey tree(m_raw, L"Tree", KEY_READ);
    EXPECT_FALSE(tree.IsOpen());
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());

    // A leaf goes either way; a missing key fails either way.
    CGoRegKey leaf;
    ASSERT_TRUE(leaf.Create(m_raw, L"Leaf", KEY_ALL_ACCESS));
    // Closed so that no handle is held on the key being deleted.
    leaf.Close();
    EXPECT_TRUE(m_key.DeleteSubKey(L"Leaf", false));
    EXPECT_FALSE(m_key.DeleteSubKey(L"Leaf", true));
    EXPECT_EQ(ERROR_FILE_NOT_FOUND, GetLastError());
}

}  // namespace
