// covers Registry, RegHive (the hive file, its lock and cache), RegFile (the .reg text) and RegKeyTree.
#include "platform/Registry.h"

#include "platform/TextConv.h"
#include "tests/support/TestChildProcess.h"
#include "tests/support/TestRegistryFolder.h"
#include "tests/support/TestScopedEnv.h"

#include <gtest/gtest.h>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
using vmtest::ScopedEnv;

// Encodes text as UTF-16LE bytes; terminated adds two zero bytes, one UTF-16 NUL. For example,
// L"en" gives 65 00 6e 00 (4 bytes) unterminated and 6 bytes terminated.
Bytes Utf16(std::wstring_view text, bool terminated)
{
    Bytes bytes = vmplat::WideToUtf16LE(text);
    if (terminated) bytes.insert(bytes.end(), {0, 0});
    return bytes;
}

// Copies each char as one byte and adds no terminator, so a string_view built with an explicit
// length keeps its embedded NULs.
Bytes NarrowBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Closes the key it holds.
class Key {
public:
    Key() = default;
    // Copying is deleted so that only one Key ever closes a given handle.
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() { Close(); }
    // Hands out the address for the out-parameter of the Reg* open and create calls. It does not
    // close a handle already held; CreateKey closes first for that reason.
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }
    // Resets to nullptr after closing, so a second Close or the destructor does nothing. The test
    // of stale handles relies on this after taking a copy of the raw value.
    void Close()
    {
        if (m_key != nullptr) RegCloseKey(m_key);
        m_key = nullptr;
    }

private:
    HKEY m_key = nullptr;
};

struct Stored {
    // 0xDEAD is not a type any test writes, so a query that never set the type shows up as a
    // mismatch.
    DWORD type = 0xDEAD;
    Bytes data;
};

// Uses the two-call pattern: a null buffer asks for the size, then the buffer is filled. Bytes are
// pre-set to 0xCC so that bytes the call leaves unwritten show in a comparison. On a failed first
// call the error returns at once and out.data keeps its old contents. The final resize trims to
// the size the second call reported.
LONG QueryW(HKEY key, const wchar_t* name, Stored& out)
{
    DWORD size = 0;
    LONG err = RegQueryValueExW(key, name, nullptr, &out.type, nullptr, &size);
    if (err != ERROR_SUCCESS) return err;
    out.data.assign(size, 0xCC);
    err = RegQueryValueExW(key, name, nullptr, &out.type, out.data.data(), &size);
    out.data.resize(size);
    return err;
}

// Same as QueryW through the narrow API, where sizes count the converted UTF-8 bytes rather than
// the stored UTF-16 bytes.
LONG QueryA(HKEY key, const char* name, Stored& out)
{
    DWORD size = 0;
    LONG err = RegQueryValueExA(key, name, nullptr, &out.type, nullptr, &size);
    if (err != ERROR_SUCCESS) return err;
    out.data.assign(size, 0xCC);
    err = RegQueryValueExA(key, name, nullptr, &out.type, out.data.data(), &size);
    out.data.resize(size);
    return err;
}

LONG SetW(HKEY key, const wchar_t* name, DWORD type, const Bytes& data)
{
    // The size comes from the vector, so an empty Bytes writes a zero-length value.
    return RegSetValueExW(key, name, 0, type, data.data(), static_cast<DWORD>(data.size()));
}

LONG SetDword(HKEY key, const wchar_t* name, DWORD value)
{
    // Writes the four bytes of value in host byte order.
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

DWORD GetDword(HKEY key, const wchar_t* name)
{
    DWORD value = 0;
    DWORD size = sizeof value;
    const LONG err = RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    // Any error yields 0xFFFFFFFF. Callers compare against the value they expect rather than
    // checking an error code.
    return err == ERROR_SUCCESS ? value : 0xFFFFFFFFu;
}

LONG CreateKey(HKEY root, const wchar_t* path, Key& key, REGSAM access = KEY_ALL_ACCESS, DWORD* disposition = nullptr)
{
    // Closing first lets one Key be reused across calls, as the loops with sub do, without leaking
    // the previous handle.
    key.Close();
    return RegCreateKeyExW(root, path, 0, L"", REG_OPTION_NON_VOLATILE, access, nullptr, key.Out(), disposition);
}

// Most tests work below this HKCU path, so they all write the user hive file HKCU.reg.
constexpr const wchar_t* kSettings = L"Software\\Quillmere\\Vaultion Mobile\\Settings";

// Every test gets its own hive folder through VM_REGISTRY_DIR.
class RegistryTest : public ::testing::Test {
protected:
    // Files in the folder are the hives, such as HKCU.reg and HKLM.reg, plus their .lock files.
    std::string HivePath(const char* file) const { return m_registry.Dir() + "/" + file; }

    // Reads the file raw in binary mode, so line endings stay as written. If the file cannot be
    // opened, nothing is copied and the result is an empty string.
    std::string HiveText(const char* file) const
    {
        std::ifstream in(HivePath(file), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    void WriteHive(const char* file, const std::string& text) const
    {
        // The temporary stream is flushed and closed at the end of this statement, before the
        // cache is dropped. The next registry call therefore parses the new text rather than
        // serving the old tree.
        std::ofstream(HivePath(file), std::ios::binary) << text;
        vmplat::RegistryDropCacheForTest();
    }

    // Runs body in a child process; the child's exit code is body's result.
    static int InChild(const std::function<int()>& body)
    {
        // The child leaves through _exit, so no gtest teardown, destructors or atexit handlers run
        // there. The fixture's folder is not cleaned up twice.
        const pid_t pid = ::fork();
        if (pid == 0) ::_exit(body());
        int status = 0;
        // A failed fork or wait gives -1. A child killed by a signal gives 128 plus the signal
        // number, as a shell reports it.
        if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    // Below /tmp, so that a child running as another user can reach it.
    vmtest::TestRegistryFolder m_registry{"vm-registry", "/tmp"};
};

TEST_F(RegistryTest, UserHiveLivesInTheUsersConfigFolder)
{
    const std::string home = m_registry.Dir() + "/home";
    const std::string xdg = m_registry.Dir() + "/xdg";
    // With VM_REGISTRY_DIR unset, the hive path comes from XDG_CONFIG_HOME or HOME, which this
    // test varies.
    ScopedEnv noDir("VM_REGISTRY_DIR", nullptr);
    ScopedEnv homeEnv("HOME", home.c_str());
    ScopedEnv xdgEnv("XDG_CONFIG_HOME", nullptr);
    const std::string homeHive = home + "/.config/Quillmere/registry/HKCU.reg";
    const struct {
        const char* xdgConfigHome;
        std::string hive;
    } cases[] = {
        {xdg.c_str(), xdg + "/Quillmere/registry/HKCU.reg"},
        {nullptr, homeHive},
        {"relative/config", homeHive},  // not absolute: ignored
    };
    // n grows each case, so every case performs a real write that must create the hive at that
    // case's path.
    DWORD n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hive);
        // The environment changes between cases with no cache drop. The stat calls show where each
        // write actually landed.
        xdgEnv.Set(c.xdgConfigHome);
        Key key;
        ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), L"Data", ++n), ERROR_SUCCESS);
        struct stat file {};
        struct stat folder {};
        ASSERT_EQ(::stat(c.hive.c_str(), &file), 0);
        ASSERT_EQ(::stat(std::filesystem::path(c.hive).parent_path().c_str(), &folder), 0);
        // Only the file and its immediate folder are checked: 0600 and 0700.
        EXPECT_EQ(file.st_mode & 0777, 0600u);
        EXPECT_EQ(folder.st_mode & 0777, 0700u);
    }
    // The relative XDG value must not have created a folder named after it in the working
    // directory.
    EXPECT_FALSE(std::filesystem::exists("relative"));
}

struct TypedCase {
    const wchar_t* name;
    DWORD type;
    Bytes data;
};

TEST_F(RegistryTest, TypedValuesComeBackByteForByteAlsoAfterAFreshParse)
{
    // Besides the normal types, the cases cover data a .reg text form must carry exactly: a lone
    // surrogate, an odd byte count, a 2-byte DWORD, an unknown type number, an unterminated string
    // and a name needing escapes. Multi is built with an explicit length of 6 wide chars (a, NUL,
    // ü, emoji, NUL, NUL). In UTF-16 the emoji becomes a surrogate pair, so it is 7 units, 14
    // bytes.
    const std::vector<TypedCase> cases = {
        {L"Dword", REG_DWORD, {0x0A, 0, 0, 0x80}},
        {L"Qword", REG_QWORD, {1, 2, 3, 4, 5, 6, 7, 0xFF}},
        {L"Binary", REG_BINARY, {0, 0xFF, 0x10, 0x7F}},
        {L"EmptyBinary", REG_BINARY, {}},
        {L"None", REG_NONE, {}},
        {L"Terminated", REG_SZ, Utf16(L"caf\u00e9 \U0001F600 \"quoted\" C:\\path", true)},
        {L"Unterminated", REG_SZ, Utf16(L"no terminator", false)},
        {L"Empty", REG_SZ, Utf16(L"", true)},
        {L"TwoLines", REG_SZ, Utf16(L"one\r\ntwo", true)},
        {L"LoneSurrogate", REG_SZ, {0x3D, 0xD8, 0x41, 0x00, 0x00, 0x00}},
        {L"OddLength", REG_SZ, {0x41, 0x00, 0x42}},
        {L"Expand", REG_EXPAND_SZ, Utf16(L"%TEMP%\\x", true)},
        {L"Multi", REG_MULTI_SZ, Utf16(std::wstring(L"a\0\u00fc\U0001F600\0\0", 6), false)},
        {L"ShortDword", REG_DWORD, {1, 2}},
        {L"OddType", 0x12345678, {9, 8, 7}},
        {L"", REG_SZ, Utf16(L"default", true)},
        {L"Quote\"And\\Backslash \u00e4", REG_DWORD, {1, 0, 0, 0}},
    };
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    for (const auto& c : cases) ASSERT_EQ(SetW(key.Get(), c.name, c.type, c.data), ERROR_SUCCESS);

    // The cached pass runs first. The second pass drops the cache so every value is rebuilt from
    // the hive text and must match byte for byte.
    for (const bool fresh : {false, true}) {
        if (fresh) vmplat::RegistryDropCacheForTest();
        for (const auto& c : cases) {
            SCOPED_TRACE(vmplat::WideToUtf8(c.name) + (fresh ? " (parsed)" : " (cached)"));
            Stored stored;
            ASSERT_EQ(QueryW(key.Get(), c.name, stored), ERROR_SUCCESS);
            EXPECT_EQ(stored.type, c.type);
            EXPECT_EQ(stored.data, c.data);
        }
    }
}

TEST_F(RegistryTest, NarrowAndWideFormsReadEachOthersStrings)
{
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    // 12 UTF-8 bytes with no terminator. As UTF-16 that is 6 single units plus a surrogate pair
    // for the emoji, 8 units or 16 bytes, also unterminated.
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xF0\x9F\x98\x80";  // "Grüße 😀", no NUL
    ASSERT_EQ(RegSetValueExA(key.Get(), "Narrow", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                             static_cast<DWORD>(text.size())),
              ERROR_SUCCESS);
    // 7 bytes: a, NUL, b, é as two bytes, NUL, NUL. Read wide it becomes 6 units, 12 bytes.
    const std::string multi("a\0b\xC3\xA9\0\0", 7);
    ASSERT_EQ(RegSetValueExA(key.Get(), "Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                             static_cast<DWORD>(multi.size())),
              ERROR_SUCCESS);
    // 0xC3 starts a UTF-8 sequence, which shows that REG_BINARY data is passed through rather than
    // decoded.
    const Bytes binary = {0xC3, 0x00, 0xFF};
    ASSERT_EQ(RegSetValueExA(key.Get(), "Binary", 0, REG_BINARY, binary.data(), 3), ERROR_SUCCESS);
    ASSERT_EQ(SetW(key.Get(), L"Wide", REG_EXPAND_SZ, Utf16(L"\u0416 %PATH%", true)), ERROR_SUCCESS);

    Stored stored;
    ASSERT_EQ(QueryW(key.Get(), L"Narrow", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.type, REG_SZ);
    EXPECT_EQ(stored.data, Utf16(L"Gr\u00fc\u00dfe \U0001F600", false));
    ASSERT_EQ(QueryW(key.Get(), L"Multi", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.data, Utf16(std::wstring(L"a\0b\u00e9\0\0", 6), false));
    ASSERT_EQ(QueryW(key.Get(), L"Binary", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.data, binary);  // only text types are converted

    // Reading back narrowly gives the exact bytes written narrowly, so the UTF-8 to UTF-16 to
    // UTF-8 round trip is lossless here.
    ASSERT_EQ(QueryA(key.Get(), "Narrow", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.data, NarrowBytes(text));
    ASSERT_EQ(QueryA(key.Get(), "Multi", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.data, NarrowBytes(multi));
    ASSERT_EQ(QueryA(key.Get(), "Wide", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.type, REG_EXPAND_SZ);
    // Ж is D0 96; with " %PATH%" and the one NUL from the wide terminator, that makes 10 bytes.
    EXPECT_EQ(stored.data, NarrowBytes(std::string("\xD0\x96 %PATH%\0", 10)));

    // The narrow size is the converted size: exactly enough, one byte short.
    DWORD size = 0;
    ASSERT_EQ(RegQueryValueExA(key.Get(), "Narrow", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, text.size());
    // For this 12-byte value, an 11-byte buffer must fail with ERROR_MORE_DATA, and the size
    // written back must be the full 12.
    std::string buffer(size - 1, 'x');
    DWORD shortSize = size - 1;
    EXPECT_EQ(
        RegQueryValueExA(key.Get(), "Narrow", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()), &shortSize),
        ERROR_MORE_DATA);
    EXPECT_EQ(shortSize, size);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirSpelling)
{
    Key created;
    DWORD disposition = 0;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, created, KEY_ALL_ACCESS, &disposition), ERROR_SUCCESS);
    // Each test has a fresh hive folder, so the key cannot already exist.
    EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
    ASSERT_EQ(SetDword(created.Get(), L"Param1", 1), ERROR_SUCCESS);
    // A UTF-8 name written through the narrow API, later found through a wide upper-case spelling.
    ASSERT_EQ(RegSetValueExA(created.Get(),
                             "Gr\xC3\xB6\xC3\x9F"
                             "e",
                             0, REG_DWORD, reinterpret_cast<const BYTE*>("\x02\0\0\0"), 4),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(created.Get(), L"\u043a\u043b\u044e\u0447", 3), ERROR_SUCCESS);

    Key other;
    // Different case in every component plus a trailing backslash must still reach the same key.
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, L"SOFTWARE\\quillmere\\VAULTION MOBILE\\settings\\", other, KEY_ALL_ACCESS,
                        &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
    EXPECT_EQ(GetDword(other.Get(), L"PARAM1"), 1u);
    EXPECT_EQ(GetDword(other.Get(), L"GR\u00d6\u00dfE"), 2u);
    // Case folding is not limited to ASCII: the Cyrillic upper-case name finds the lower-case one.
    EXPECT_EQ(GetDword(other.Get(), L"\u041a\u041b\u042e\u0427"), 3u);

    // Replacing through another spelling keeps the first spelling and place.
    ASSERT_EQ(SetDword(other.Get(), L"PARAM1", 7), ERROR_SUCCESS);
    wchar_t name[64];
    DWORD chars = 64;
    // Index 0 is the first value written. After the replace it is still Param1 with its original
    // spelling.
    ASSERT_EQ(RegEnumValueW(created.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"Param1");
    EXPECT_EQ(GetDword(created.Get(), L"param1"), 7u);

    Key parent;
    // A narrow path in yet another case opens the parent. Enumeration then returns the stored
    // spelling, with a count of 8 that excludes the terminator.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\QUILLMERE\\vaultion mobile", 0, KEY_READ, parent.Out()),
              ERROR_SUCCESS);
    chars = 64;
    ASSERT_EQ(RegEnumKeyExW(parent.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"Settings");
    EXPECT_EQ(chars, 8u);
}

TEST_F(RegistryTest, QueryReportsMissingValuesAndShortBuffers)
{
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    const Bytes text = Utf16(L"Vaultion", true);
    ASSERT_EQ(SetW(key.Get(), L"Text", REG_SZ, text), ERROR_SUCCESS);

    // Missing value: error 2, the caller's buffers untouched.
    DWORD type = 77;
    BYTE buffer[64];
    std::memset(buffer, 0xAB, sizeof buffer);
    DWORD size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Missing", nullptr, &type, buffer, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(type, 77u);
    EXPECT_EQ(size, sizeof buffer);
    EXPECT_EQ(buffer[0], 0xAB);

    // A null buffer asks for the size.
    size = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Text", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(type, REG_SZ);

    // One byte short: more data, with the size needed.
    size = static_cast<DWORD>(text.size() - 1);
    type = 0;
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Text", nullptr, &type, buffer, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, text.size());
    EXPECT_EQ(type, REG_SZ);

    // Exactly enough.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Text", nullptr, nullptr, buffer, &size), ERROR_SUCCESS);
    EXPECT_EQ(Bytes(buffer, buffer + size), text);

    // A buffer with no size pointer is refused rather than read into.
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Text", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"Missing"), ERROR_FILE_NOT_FOUND);
    // Deletion matches the name without regard to case.
    EXPECT_EQ(RegDeleteValueW(key.Get(), L"TEXT"), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key.Get(), L"Text", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);

    Key missing;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Nowhere", 0, KEY_READ, missing.Out()), ERROR_FILE_NOT_FOUND);
    // A failed open leaves the out handle null.
    EXPECT_EQ(missing.Get(), nullptr);
}

TEST_F(RegistryTest, HandlesCheckTheirRightsAndTheirKey)
{
    Key writer;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, writer), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(writer.Get(), L"Data", 4), ERROR_SUCCESS);

    Key reader;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, reader.Out()), ERROR_SUCCESS);
    // A KEY_READ handle may not change values, and a KEY_WRITE handle may not read them.
    EXPECT_EQ(SetDword(reader.Get(), L"Data", 5), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(reader.Get(), L"Data"), ERROR_ACCESS_DENIED);
    Key writeOnly;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_WRITE, writeOnly.Out()), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(writeOnly.Get(), L"Data", nullptr, nullptr, nullptr, &size), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetDword(reader.Get(), L"Data"), 4u);
    Key child;
    // Creating a subkey counts as a write, so the read-only handle is refused.
    EXPECT_EQ(CreateKey(reader.Get(), L"Child", child), ERROR_ACCESS_DENIED);

    // The key goes away behind open handles.
    ASSERT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, kSettings), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(reader.Get(), L"Data", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(SetDword(writer.Get(), L"Data", 5), ERROR_KEY_DELETED);
    EXPECT_EQ(CreateKey(writer.Get(), L"Child", child), ERROR_KEY_DELETED);

    // A closed handle is no handle; the predefined roots close harmlessly.
    const HKEY stale = reader.Get();
    reader.Close();
    EXPECT_EQ(RegQueryValueExW(stale, L"Data", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(stale), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(nullptr), ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // HKEY_CURRENT_USER still works after being closed, and flushing it succeeds.
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);

    Key classes;
    // Neither HKEY_CLASSES_ROOT nor HKEY_USERS has these keys here, so both opens report not
    // found.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L".txt", 0, KEY_READ, classes.Out()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_USERS, L".DEFAULT", 0, KEY_READ, classes.Out()), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NamesTheFileCannotHoldAreRefused)
{
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    // A line break in a name would otherwise write its own lines into the hive.
    EXPECT_EQ(SetDword(key.Get(), L"x\"=dword:1\n[HKEY_CURRENT_USER\\Evil]\n\"y", 1), ERROR_INVALID_PARAMETER);
    // The value name limit is 16383 chars: one more is refused, exactly that many is accepted.
    EXPECT_EQ(SetDword(key.Get(), std::wstring(16384, L'v').c_str(), 1), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(SetDword(key.Get(), std::wstring(16383, L'v').c_str(), 1), ERROR_SUCCESS);

    Key sub;
    // Refused key names: a line break, an empty component from a doubled backslash, a leading
    // backslash, 256 chars, and a lone surrogate.
    for (const std::wstring& bad : {std::wstring(L"a\nb"), std::wstring(L"a\\\\b"), std::wstring(L"\\a"),
                                    std::wstring(256, L'k'), std::wstring(1, static_cast<wchar_t>(0xD800))}) {
        EXPECT_EQ(CreateKey(key.Get(), bad.c_str(), sub), ERROR_INVALID_PARAMETER) << vmplat::WideToUtf8(bad);
    }
    // 255 chars is the longest accepted key name.
    EXPECT_EQ(CreateKey(key.Get(), std::wstring(255, L'k').c_str(), sub), ERROR_SUCCESS);
    // The injected section header from the refused name never reached the file.
    EXPECT_EQ(HiveText("HKCU.reg").find("Evil"), std::string::npos);
}

TEST_F(RegistryTest, HiveIsWrittenAsRegText)
{
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"Param1", 10), ERROR_SUCCESS);
    // A null name writes the default value, which the file shows as @.
    ASSERT_EQ(SetW(key.Get(), nullptr, REG_SZ, Utf16(L"default", true)), ERROR_SUCCESS);
    ASSERT_EQ(SetW(key.Get(), L"Say \"hi\"", REG_SZ, Utf16(L"C:\\Temp \u00e9", true)), ERROR_SUCCESS);
    // Unterminated, so it cannot be written as a quoted string, which would read back with a
    // terminator. It appears as hex(1) instead.
    ASSERT_EQ(SetW(key.Get(), L"Language", REG_SZ, Utf16(L"en", false)), ERROR_SUCCESS);
    Bytes blob(30);
    // Bytes wrap modulo 256. For example, 28*9 = 252 is fc and 29*9 = 261 is 05, the last two
    // bytes expected below.
    for (std::size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<std::uint8_t>(i * 9);
    ASSERT_EQ(SetW(key.Get(), L"Blob", REG_BINARY, blob), ERROR_SUCCESS);
    ASSERT_EQ(SetW(key.Get(), L"Q", REG_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}), ERROR_SUCCESS);
    Key sub;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, L"Software\\Quillmere\\Empty", sub), ERROR_SUCCESS);

    // The expected text shows the layout: parent keys get their own sections, subkeys sort by name
    // (Empty before Vaultion Mobile), and values keep insertion order. Quotes and backslashes are
    // escaped, and é is written as UTF-8. Long hex runs continue on a following line after a
    // backslash.
    EXPECT_EQ(HiveText("HKCU.reg"),
              "Windows Registry Editor Version 5.00\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quillmere]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quillmere\\Empty]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quillmere\\Vaultion Mobile]\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Quillmere\\Vaultion Mobile\\Settings]\n"
              "\"Param1\"=dword:0000000a\n"
              "@=\"default\"\n"
              "\"Say \\\"hi\\\"\"=\"C:\\\\Temp \xC3\xA9\"\n"
              "\"Language\"=hex(1):65,00,6e,00\n"
              "\"Blob\"=hex:00,09,12,1b,24,2d,36,3f,48,51,5a,63,6c,75,7e,87,90,99,a2,ab,b4,bd,\\\n"
              "  c6,cf,d8,e1,ea,f3,fc,05\n"
              "\"Q\"=hex(b):01,00,00,00,00,00,00,00\n"
              "\n");
    // No hive file for the machine was touched, and no temporary file is left.
    EXPECT_FALSE(std::filesystem::exists(HivePath("HKLM.reg")));
    // Only the hive and its lock file may remain in the folder.
    for (const auto& entry : std::filesystem::directory_iterator(m_registry.Dir())) {
        const auto name = entry.path().filename().string();
        EXPECT_TRUE(name == "HKCU.reg" || name == "HKCU.reg.lock") << name;
    }
}

TEST_F(RegistryTest, HandWrittenHiveIsReadLeniently)
{
    // The text mixes what a hand-written file may hold: a BOM, CRLF line ends, a comment, a
    // section for another hive, a lower-case root, a continued hex line, malformed values, a value
    // deletion with =-, spaces around =, a key deletion with [-...] followed by values, and a
    // section with no blank line before it.
    WriteHive("HKCU.reg",
              "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n"
              "\r\n"
              "; a comment\r\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Other]\r\n"
              "\"Foreign\"=dword:00000001\r\n"
              "\r\n"
              "[hkey_current_user\\Software\\App]\r\n"
              "\"Text\"=\"a \\\"b\\\" c:\\\\\"\r\n"
              "\"Long\"=hex(7):61,00,00,\\\r\n"
              "   00,00,00\r\n"
              "\"Broken\"=dword:xyz\r\n"
              "\"AlsoBroken\"=hex:0g\r\n"
              "\"Gone\"=-\r\n"
              "\"Number\" = dword:FFFFFFFF\r\n"
              "\r\n"
              "[-HKEY_CURRENT_USER\\Software\\Deleted]\r\n"
              "\"Lost\"=dword:00000001\r\n"
              "[HKEY_CURRENT_USER\\Software\\App\\Sub]\r\n");

    Key app;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\App", 0, KEY_READ, app.Out()), ERROR_SUCCESS);
    Stored stored;
    ASSERT_EQ(QueryW(app.Get(), L"Text", stored), ERROR_SUCCESS);
    // A quoted string is read back with a UTF-16 terminator added.
    EXPECT_EQ(stored.data, Utf16(L"a \"b\" c:\\", true));
    ASSERT_EQ(QueryW(app.Get(), L"Long", stored), ERROR_SUCCESS);
    EXPECT_EQ(stored.type, REG_MULTI_SZ);
    EXPECT_EQ(stored.data, (Bytes{0x61, 0, 0, 0, 0, 0}));
    EXPECT_EQ(GetDword(app.Get(), L"Number"), 0xFFFFFFFFu);
    // Malformed values, deletions, values under a deleted section, and values from another hive's
    // section all leave nothing in App.
    for (const wchar_t* skipped : {L"Broken", L"AlsoBroken", L"Gone", L"Lost", L"Foreign"}) {
        EXPECT_EQ(QueryW(app.Get(), skipped, stored), ERROR_FILE_NOT_FOUND);
    }
    DWORD subKeys = 0;
    DWORD values = 0;
    ASSERT_EQ(RegQueryInfoKeyW(app.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    // App ends with exactly Sub as its only subkey and Text, Long and Number as its three values.
    EXPECT_EQ(subKeys, 1u);
    EXPECT_EQ(values, 3u);
    Key other;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Deleted", 0, KEY_READ, other.Out()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Other", 0, KEY_READ, other.Out()), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, EnumerationListsKeysByNameAndValuesInOrder)
{
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, L"Software\\Enum", key), ERROR_SUCCESS);
    Key sub;
    // Created out of order and in mixed case, so that the enumeration order below is the
    // registry's own sort.
    for (const wchar_t* name : {L"beta", L"Alpha", L"gamma", L"Delta\u00e9"})
        ASSERT_EQ(CreateKey(key.Get(), name, sub), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.Get(), L"Zeta", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetW(key.Get(), L"", REG_SZ, Utf16(L"d", true)), ERROR_SUCCESS);
    ASSERT_EQ(SetW(key.Get(), L"LongestValueName", REG_BINARY, Bytes(100, 1)), ERROR_SUCCESS);

    std::vector<std::wstring> keys;
    wchar_t name[32];
    DWORD chars = 0;
    DWORD index = 0;
    for (;; ++index) {
        chars = 32;
        const LONG err = RegEnumKeyExW(key.Get(), index, name, &chars, nullptr, nullptr, nullptr, nullptr);
        if (err == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(err, ERROR_SUCCESS);
        ASSERT_EQ(chars, std::wcslen(name));
        keys.emplace_back(name);
    }
    // Subkeys come back sorted without regard to case, and the count returned excludes the
    // terminator.
    EXPECT_EQ(keys, (std::vector<std::wstring>{L"Alpha", L"beta", L"Delta\u00e9", L"gamma"}));
    chars = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExW(key.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    EXPECT_EQ(RegEnumKeyW(key.Get(), 1, name, 32), ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(name), L"beta");

    struct Seen {
        std::wstring name;
        DWORD type;
        DWORD size;
        bool operator==(const Seen&) const = default;
    };
    std::vector<Seen> seen;
    for (index = 0;; ++index) {
        chars = 32;
        DWORD type = 0;
        DWORD size = 0;
        const LONG err = RegEnumValueW(key.Get(), index, name, &chars, nullptr, &type, nullptr, &size);
        if (err == ERROR_NO_MORE_ITEMS) break;
        ASSERT_EQ(err, ERROR_SUCCESS);
        seen.push_back({name, type, size});
    }
    // Values keep insertion order. The default value has an empty name and 4 bytes: "d" plus a
    // UTF-16 NUL.
    EXPECT_EQ(seen,
              (std::vector<Seen>{{L"Zeta", REG_DWORD, 4}, {L"", REG_SZ, 4}, {L"LongestValueName", REG_BINARY, 100}}));
    BYTE small[8];
    DWORD size = sizeof small;
    chars = 32;
    // The 100-byte value does not fit 8 bytes, so the call returns ERROR_MORE_DATA and reports the
    // needed size.
    EXPECT_EQ(RegEnumValueW(key.Get(), 2, name, &chars, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, 100u);

    DWORD subKeys = 0, maxKey = 0, values = 0, maxName = 0, maxData = 0;
    ASSERT_EQ(RegQueryInfoKeyW(key.Get(), nullptr, nullptr, nullptr, &subKeys, &maxKey, nullptr, &values, &maxName,
                               &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    // Lengths are counted in chars without terminators: 6 for Deltaé and 16 for LongestValueName.
    EXPECT_EQ(maxKey, 6u);
    EXPECT_EQ(values, 3u);
    EXPECT_EQ(maxName, 16u);
    EXPECT_EQ(maxData, 100u);

    Key readOnly;
    // KEY_QUERY_VALUE does not include the right to enumerate subkeys, so the enumeration is
    // refused.
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Enum", 0, KEY_QUERY_VALUE, readOnly.Out()), ERROR_SUCCESS);
    chars = 32;
    EXPECT_EQ(RegEnumKeyExW(readOnly.Get(), 0, name, &chars, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
}

TEST_F(RegistryTest, DeleteKeyRefusesSubkeysAndDeleteTreeTakesThem)
{
    Key leaf;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, L"Software\\Tree\\A\\B\\C", leaf), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(leaf.Get(), L"Deep", 1), ERROR_SUCCESS);
    Key sibling;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, L"Software\\Tree\\Keep", sibling), ERROR_SUCCESS);

    // A has subkeys, so a plain delete is refused and the leaf keeps its value.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tree\\A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Tree\\Missing"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L""), ERROR_ACCESS_DENIED);  // a hive's root stays
    EXPECT_EQ(GetDword(leaf.Get(), L"Deep"), 1u);

    Key tree;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tree", 0, KEY_ALL_ACCESS, tree.Out()), ERROR_SUCCESS);
    // The tree delete matches the subkey name without regard to case. A second attempt finds
    // nothing.
    EXPECT_EQ(RegDeleteTreeW(tree.Get(), L"a"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(tree.Get(), L"A"), ERROR_FILE_NOT_FOUND);
    Key gone;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Tree\\A", 0, KEY_READ, gone.Out()), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(HiveText("HKCU.reg").find("Tree\\A"), std::string::npos);
    // Keep has no subkeys, and the WOW64 flag is accepted.
    EXPECT_EQ(RegDeleteKeyExW(tree.Get(), L"Keep", KEY_WOW64_64KEY, 0), ERROR_SUCCESS);

    // Without a subkey name the tree below the key goes, the key stays.
    ASSERT_EQ(CreateKey(tree.Get(), L"X\\Y", leaf), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(tree.Get(), L"Value", 1), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeW(tree.Get(), nullptr), ERROR_SUCCESS);
    // Sentinels of 9 prove the query actually wrote the zeros.
    DWORD subKeys = 9, values = 9;
    ASSERT_EQ(RegQueryInfoKeyW(tree.Get(), nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 0u);
    EXPECT_EQ(values, 0u);
    // With its contents gone, Tree itself can now be deleted plainly.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\Tree"), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ThreadsKeepAllTheirWrites)
{
    constexpr int kThreads = 4;
    constexpr int kWrites = 15;
    std::vector<std::thread> threads;
    // One counter per thread means the threads never write the same int.
    std::vector<int> failures(kThreads, 0);
    for (int t = 0; t < kThreads; ++t) {
        // Each thread opens its own handle to the same key and writes 15 names no other thread
        // uses, so any lost write shows as a missing name.
        threads.emplace_back([t, &failures] {
            Key key;
            if (CreateKey(HKEY_CURRENT_USER, kSettings, key) != ERROR_SUCCESS) ++failures[t];
            for (int i = 0; i < kWrites; ++i) {
                const std::wstring name = L"T" + std::to_wstring(t) + L"_" + std::to_wstring(i);
                if (SetDword(key.Get(), name.c_str(), static_cast<DWORD>(i)) != ERROR_SUCCESS) ++failures[t];
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failures, std::vector<int>(kThreads, 0));

    // Dropping the cache makes every read come from the file, proving all 60 writes reached disk
    // and not just memory.
    vmplat::RegistryDropCacheForTest();
    Key key;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kSettings, 0, KEY_READ, key.Out()), ERROR_SUCCESS);
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kWrites; ++i) {
            const std::wstring name = L"T" + std::to_wstring(t) + L"_" + std::to_wstring(i);
            EXPECT_EQ(GetDword(key.Get(), name.c_str()), static_cast<DWORD>(i)) << vmplat::WideToUtf8(name);
        }
    }
}

TEST_F(RegistryTest, TwoProcessesKeepAllTheirWritesAndSeeEachOther)
{
    constexpr int kWrites = 25;
    Key key;
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, kSettings, key), ERROR_SUCCESS);
    // The parent writes before forking, so each child starts with a copy of the parent's cached
    // hive and handle.
    ASSERT_EQ(SetDword(key.Get(), L"Parent", 1), ERROR_SUCCESS);  // this process now holds the hive in memory

    const auto writer = [&](wchar_t prefix) {
        return [prefix, &key] {
            for (int i = 0; i < kWrites; ++i) {
                const std::wstring name = prefix + std::to_wstring(i);
                if (SetDword(key.Get(), name.c_str(), static_cast<DWORD>(i + 100)) != ERROR_SUCCESS) return 1;
            }
            return 0;
        };
    };
    std::vector<pid_t> children;
    for (const wchar_t prefix : {L'A', L'B'}) {
        const pid_t pid = ::fork();
        // Each child writes 25 values under its own prefix and exits with 1 at the first failed
        // write.
        if (pid == 0) ::_exit(writer(prefix)());
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    }
    for (const pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }

    // Read without dropping anything: the changed file is noticed.
    EXPECT_EQ(GetDword(key.Get(), L"Parent"), 1u);
    for (const wchar_t prefix : {L'A', L'B'}) {
        for (int i = 0; i < kWrites; ++i) {
            const std::wstring name = prefix + std::to_wstring(i);
            EXPECT_EQ(GetDword(key.Get(), name.c_str()), static_cast<DWORD>(i + 100)) << vmplat::WideToUtf8(name);
        }
    }

    // A same-size change from another process is seen as well.
    EXPECT_EQ(InChild([&] { return SetDword(key.Get(), L"Parent", 2) == ERROR_SUCCESS ? 0 : 1; }), 0);
    EXPECT_EQ(GetDword(key.Get(), L"Parent"), 2u);
}

TEST_F(RegistryTest, MachineHiveRefusesWriteAccessToUsersWhoCannotWriteIt)
{
    constexpr const wchar_t* kAgent = L"SYSTEM\\CurrentControlSet\\Services\\QuillmereAgent\\Parameters";
    {
        Key key;
        // This creates HKLM.reg in the test folder, written while the folder is still writable.
        ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, kAgent, key), ERROR_SUCCESS);
        ASSERT_EQ(SetDword(key.Get(), L"AgentPort", 6006), ERROR_SUCCESS);
    }
    const bool root = ::geteuid() == 0;
    // Root can write files whatever their mode, so under root the child drops to uid and gid 65534
    // instead of relying on modes.
    ASSERT_EQ(::chmod(m_registry.Dir().c_str(), root ? 0755 : 0555), 0);
    ASSERT_EQ(::chmod(HivePath("HKLM.reg").c_str(), root ? 0644 : 0444), 0);
    if (!root && ::access(HivePath("HKLM.reg").c_str(), W_OK) == 0) {
        GTEST_SKIP() << "this user can write any file";
    }

    const int result = InChild([&] {
        // setgroups and setgid must come before setuid, since after setuid the process can no
        // longer change them. Codes 10 to 17 identify the step that failed.
        if (root && (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0)) return 10;
        vmplat::RegistryDropCacheForTest();  // read the file as this user
        HKEY key = nullptr;
        // Write rights are refused when the handle is opened, while read rights still work on the
        // same key.
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAgent, 0, KEY_ALL_ACCESS, &key) != ERROR_ACCESS_DENIED) return 11;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAgent, 0, KEY_WRITE, &key) != ERROR_ACCESS_DENIED) return 12;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAgent, 0, KEY_READ, &key) != ERROR_SUCCESS) return 13;
        if (GetDword(key, L"AgentPort") != 6006) return 14;
        RegCloseKey(key);
        if (SetDword(HKEY_LOCAL_MACHINE, L"Direct", 1) != ERROR_ACCESS_DENIED) return 15;
        // Creating a key is refused even when only KEY_READ is asked for.
        if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\New", 0, nullptr, 0, KEY_READ, nullptr, &key, nullptr) !=
            ERROR_ACCESS_DENIED) {
            return 16;
        }
        if (RegDeleteTreeW(HKEY_LOCAL_MACHINE, L"SYSTEM") != ERROR_ACCESS_DENIED) return 17;
        return 0;
    });
    EXPECT_EQ(result, 0);

    // Nothing was changed by the refused calls.
    Key key;
    // The parent's read confirms the value 6006 is still there after the refused calls.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kAgent, 0, KEY_READ, key.Out()), ERROR_SUCCESS);
    EXPECT_EQ(GetDword(key.Get(), L"AgentPort"), 6006u);
}

// The hive and its lock are taken only as regular files at their own names:
// a FIFO there holds no registry call, and a link lends no other file's keys
// nor takes the hive's writes.
TEST_F(RegistryTest, AHiveOrItsLockThatIsNoRegularFileIsRefused)
{
    const std::string elsewhere = m_registry.Dir() + "/elsewhere.reg";
    // A separate hive text with a value named Secret. If the link were followed, Software would
    // open and Secret would be readable.
    const std::string keys =
        "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software]\n\"Secret\"=dword:00000007\n";
    std::ofstream(elsewhere, std::ios::binary) << keys;
    struct Row {
        const char* name;
        const char* file;
        std::function<int(const std::string& at)> make;
    };
    const Row rows[] = {
        {"hive is a FIFO", "HKCU.reg", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
        {"hive is a link", "HKCU.reg", [&](const std::string& at) { return ::symlink(elsewhere.c_str(), at.c_str()); }},
        {"lock is a FIFO", "HKCU.reg.lock", [](const std::string& at) { return ::mkfifo(at.c_str(), 0600); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ::unlink(HivePath(row.file).c_str());  // a lock file of an earlier row
        // Creates the FIFO or link in place of the hive or its lock.
        ASSERT_EQ(row.make(HivePath(row.file)), 0);
        // Dropping the cache forces the next call to open the special file itself.
        vmplat::RegistryDropCacheForTest();
        // Opening a FIFO can block, so the calls run under a time limit. A pass needs the open to
        // fail and the write to be refused.
        EXPECT_TRUE(vmtest::FinishesInTime([] {
            HKEY key = nullptr;
            const LONG opened = RegOpenKeyExW(HKEY_CURRENT_USER, L"Software", 0, KEY_READ, &key);
            if (opened == ERROR_SUCCESS) RegCloseKey(key);
            return opened != ERROR_SUCCESS && SetDword(HKEY_CURRENT_USER, L"Written", 1) == ERROR_ACCESS_DENIED;
        }));
        ::unlink(HivePath(row.file).c_str());
    }
    // The link's target must be byte-for-byte unchanged, so no write went through it.
    std::ifstream in(elsewhere, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), keys);
}

}  // namespace
