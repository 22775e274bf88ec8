/*
 * Loads the data-destruction settings into one process-wide record and answers queries from it.
 * Load sets the fixed protected folders, the system root and the locale's language, then calls
 * ReadRegistry. ReadRegistry overlays the machine's per-user State and AvailableMethods, then the
 * user's CurrentMethod and the agent's Language. The free functions at the end forward to that
 * record, so the answers reflect the registry only after Load or ReadRegistry has run.
 */
#include "encryption/erase/DataDestructionSettings.h"

#include "ZiVir/rtl/file/PathNames.h"
#include "ZiVir/rtl/system/GoRegKey.h"
#include "common/CNetwareLibrary.h"
#include "common/PvTokenInfo.h"
#include "common/PvUiLanguages.h"
#include "platform/Registry.h"
#include "platform/TextConv.h"
#include "platform/UserDefaultLanguage.h"
#include "platform/XdgFolders.h"

#include <optional>

namespace {

// The machine's key of that name holds one subkey per user; the user's own
// hive has the key itself.
const std::wstring kSettingsKey = L"SOFTWARE\\Quillmere\\DataDestruction";
const std::wstring kAgentSettingsKey = L"SOFTWARE\\Quillmere\\Quillmere Agent\\Settings";

// The low ten bits of a LANGID hold the primary language; the bits above them hold the
// sublanguage.
constexpr LANGID kPrimaryLanguageMask = 0x3FF;
constexpr LANGID kEnglish = 9;
constexpr LANGID kChinese = 4;
constexpr LANGID kChineseSimplified = 2052;
// This is sublanguage 1 shifted into place; combined with English 9 it gives 0x409.
constexpr LANGID kSubLanguageDefault = 0x400;

// GetCurrentMethod checks these lowest first when the chosen method is not allowed.
constexpr DWORD kMethodBits[] = {1, 2, 4, 8, 16};

// Holds its member defaults (no methods chosen, all methods allowed, state 0) until Load runs.
DataDestructionSettings g_settings;

// The value only when it is a 32-bit number.
std::optional<DWORD> ReadNumber(HKEY root, const std::wstring& keyPath, const wchar_t* name)
{
    HKEY handle = nullptr;
    if (RegOpenKeyExW(root, keyPath.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return std::nullopt;
    const CGoRegKey key(handle);
    DWORD type = REG_NONE;
    DWORD value = 0;
    DWORD size = sizeof value;
    // A value of any other type or size, such as a REG_QWORD or a string, is rejected, so only a
    // full four-byte REG_DWORD is returned.
    if (RegQueryValueExW(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return std::nullopt;
    }
    return value;
}

// The user's GUID in the directory, else the SID text of the process's user;
// empty when neither can be had.
std::wstring UserIdentity()
{
    std::string identity;
    CNetwareLibrary directory;
    // The directory client is tried first; its GUID, when one is found, is used instead of the
    // SID.
    if (directory.Load()) {
        std::string userName;
        directory.GetCurrentUserGuid(userName, identity);
    }
    directory.Unload();
    if (identity.empty()) {
        HANDLE token = nullptr;
        if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
            // The string is cleared on failure, so a half-filled string is not taken for the SID.
            if (!GetTokenUserSid(token, identity)) identity.clear();
            CloseHandle(token);
        }
    }
    return vmplat::Utf8ToWide(identity);
}

// A user-interface language of the suite with its default sublanguage
// (simplified Chinese for Chinese); English for any other.
LANGID LanguageOfSetting(DWORD setting)
{
    // Setting 0x0804 has primary 4 (Chinese) and becomes 2052; setting 0x0C07 has primary 7 and
    // becomes 0x407 when supported, else English 0x409.
    LANGID primary = static_cast<LANGID>(setting & kPrimaryLanguageMask);
    if (!IsSupportedUiLanguage(primary)) primary = kEnglish;
    return primary == kChinese ? kChineseSimplified : static_cast<LANGID>(primary | kSubLanguageDefault);
}

}  // namespace

void DataDestructionSettings::Load()
{
    // The list is assigned, not appended to, so calling Load again does not duplicate it.
    protectedFolders = {L"/usr", L"/etc", L"/opt"};
    // An empty XDG data home adds nothing, rather than a bare "/applications".
    if (const std::string dataHome = vmplat::GetXdgDataHome(); !dataHome.empty()) {
        protectedFolders.push_back(vmplat::Utf8ToWide(dataHome + "/applications"));
    }
    for (const std::string& dataDir : vmplat::GetXdgDataDirs()) {
        protectedFolders.push_back(vmplat::Utf8ToWide(dataDir + "/applications"));
    }
    systemDriveRoot = L"/";
    // The locale's language, kept unless ReadRegistry finds the agent's Language value.
    language = GetUserDefaultLangID();
    ReadRegistry();
}

void DataDestructionSettings::ReadRegistry()
{
    // Without a user there is no key of the user's to read.
    if (const std::wstring user = UserIdentity(); !user.empty()) {
        // Without a user, State and AvailableMethods keep their earlier values or their defaults
        // (0 and all bits).
        const std::wstring machineKey = kSettingsKey + L"\\" + user;
        if (const auto value = ReadNumber(HKEY_LOCAL_MACHINE, machineKey, L"State")) state = *value;
        if (const auto value = ReadNumber(HKEY_LOCAL_MACHINE, machineKey, L"AvailableMethods")) {
            availableMethods = *value;
        }
    }
    // The user's choice and language are read even when no user identity was found.
    if (const auto value = ReadNumber(HKEY_CURRENT_USER, kSettingsKey, L"CurrentMethod")) currentMethod = *value;
    if (const auto value = ReadNumber(HKEY_CURRENT_USER, kAgentSettingsKey, L"Language")) {
        language = LanguageOfSetting(*value);
    }
}

bool DataDestructionSettings::IsProtectedPath(const std::wstring& path) const
{
    // Only the root itself is matched here, not paths below it, because the lengths must be equal:
    // "/" matches, "/home" does not.
    if (path.size() == systemDriveRoot.size() && PathBeginsWith(path, systemDriveRoot)) return true;
    for (const std::wstring& folder : protectedFolders) {
        if (PathBeginsWith(path, folder)) return true;
    }
    return false;
}

DWORD DataDestructionSettings::GetCurrentMethod() const
{
    // The chosen value is returned whole when any of its bits is allowed. For example, chosen 4
    // with allowed 6 returns 4, while chosen 1 returns 2, the lowest allowed bit.
    if ((currentMethod & availableMethods) != 0) return currentMethod;
    for (const DWORD method : kMethodBits) {
        if ((availableMethods & method) != 0) return method;
    }
    // The result is also 0 when the machine allows only bits above 16.
    return 0;
}

// These forward to g_settings without any locking.
void LoadDataDestructionSettings() { g_settings.Load(); }
void ReadDataDestructionRegistry() { g_settings.ReadRegistry(); }
bool IsDataDestructionEnabled() { return g_settings.IsEnabled(); }
bool IsDataDestructionProtectedPath(const std::wstring& path) { return g_settings.IsProtectedPath(path); }
DWORD GetDataDestructionMethod() { return g_settings.GetCurrentMethod(); }
LANGID GetDataDestructionLanguage() { return g_settings.GetLanguage(); }
