/*
 * Builds the agent's settings profile at construction. Each data folder is resolved by the
 * common-data-then-module fallback and written under a fixed key, and the time-outs and log
 * settings are then read from the service's registry key. The shadow-copy folder comes from the
 * registry value ShadowCopyDir when that folder can be made, with a SESSIONS folder below it. The
 * static log-folder helper works on whatever profile it is given: it writes two values into that
 * profile before it chooses the log folder itself.
 */
#include "common/PvAgentSettingsProfile.h"

#include "ZiVir/rtl/file/PathNames.h"
#include "ZiVir/rtl/system/GoRegKey.h"
#include "platform/TextConv.h"

#include <filesystem>

namespace {

constexpr const char* kAgentName = "QuillmereAgent";
constexpr const char* kHddName = "EncryptionHDD";
// One count both sizes the stack buffer and bounds the registry query, so the two change together.
constexpr DWORD kLogPathBytes = 1040;

// The service's "LogPath" with its variables expanded; empty when the key or
// the value is missing or empty.
std::string ExpandedLogPath()
{
    CGoRegKey key;
    char buffer[kLogPathBytes];
    // Any failure gives the empty path that the callers read as "no LogPath": the key not opening,
    // the value missing, or an empty value.
    if (!key.Open(HKEY_LOCAL_MACHINE, kPvAgentParametersKey, KEY_ALL_ACCESS) ||
        !key.QueryStringValue(L"LogPath", kLogPathBytes, buffer) || buffer[0] == '\0')
        return std::string();
    std::string path = buffer;
    ExpandEnvironmentPath(path);
    return path;
}

// <folder>/<child>/ when it can be made, else empty.
std::string MadeFolder(const std::string& folder, const char* child)
{
    // The path operator / joins with one separator, so "/var/log" and "Application" give
    // "/var/log/Application/". The trailing '/' is added only after the folder exists, and a
    // failure gives an empty text so that callers fall back.
    const std::string path = (std::filesystem::path(folder) / child).string();
    return PvCreateFolder(path) == ERROR_SUCCESS ? path + '/' : std::string();
}

}  // namespace

CPVAgentSettingsProfile::CPVAgentSettingsProfile(BYTE flag)
    : TPVInventoryClientProfile<CPVAgentSettingsProfile>(kAgentName, flag)
{
    WriteText("MSIDir", PvGetDataFolder(kAgentName, "MSI"));
    // The data folder already ends in '/', so the file name joins to it directly.
    WriteText("FileIdDbPath", PvGetDataFolder(kAgentName, nullptr) + "PvContentFilterDb.dat");
    WriteShadowCopyFolders();

    // When the encryption program's common folder cannot be made, each of these five falls back to
    // the agent's module folders, not the encryption program's.
    const std::string hdd = PvGetDataFolder(kHddName, nullptr, kAgentName, nullptr);
    const std::string hddLog = PvGetDataFolder(kHddName, "LOG", kAgentName, "LOG");
    const std::string hddScript = PvGetDataFolder(kHddName, "SCRIPT", kAgentName, "SCRIPT");
    const std::string hddFiles = PvGetDataFolder(kHddName, "FILES", kAgentName, "FILES");
    const std::string hddMsi = PvGetDataFolder(kHddName, "MSI", kAgentName, "MSI");
    WriteText("VaultionproHDDDir", hdd);
    WriteText("LogVaultionproHDDDir", hddLog);
    WriteText("ScriptVaultionproHDDDir", hddScript);
    WriteText("FilesVaultionproHDDDir", hddFiles);
    WriteText("MSIVaultionproHDDDir", hddMsi);

    std::string antivirus;
    // Uses only the module rule: the AV folder beside the executable, or else the temporary
    // folder. It never uses the common data folder.
    PvGetModuleDataFolder(kAgentName, "AV", antivirus);
    WriteText("AVDIR", antivirus);
    WriteText("AVQUARDIR", PvGetDataFolder(kAgentName, "AVQuarantine"));

    ReadXmlRpcTimeouts(HKEY_LOCAL_MACHINE, kPvAgentParametersKey);
    ReadLogCategoryFlags(HKEY_LOCAL_MACHINE, kPvAgentParametersKey);
    ReadLogLevel(HKEY_LOCAL_MACHINE, kPvAgentParametersKey);
    WriteText("AppKey", "SOFTWARE\\Quillmere");
}

CPVAgentSettingsProfile::~CPVAgentSettingsProfile() = default;

HRESULT CPVAgentSettingsProfile::GetLogDir(CPVSettingsProfileBase& profile, const char* name, std::string& out)
{
    // Written first and unconditionally, so the profile holds the name even when every folder
    // lookup below fails.
    profile.WriteString("", "LogAppProName", "Application");
    const std::string logPath = ExpandedLogPath();

    // Without a usable LogPath, the application log folder becomes
    // <common>/<company>/Application/LOG/, or "/" when the common folder is unknown. Neither of
    // these is created here.
    std::string appPro = logPath.empty() ? std::string() : MadeFolder(logPath, "Application");
    if (appPro.empty()) {
        std::string common;
        appPro = SUCCEEDED(PvGetCommonAppDataFolder(common)) ? common + '/' + kPvCompanyFolderName + "/Application/LOG/"
                                                             : std::string("/");
    }
    profile.WriteString("", "LogAppProDir", appPro.c_str());

    // The agent's own log folder sits beside Application under the same LogPath.
    if (!logPath.empty()) {
        std::string agentLog = MadeFolder(logPath, kAgentName);
        if (!agentLog.empty()) {
            out = std::move(agentLog);
            return S_OK;
        }
    }
    // Cleared so the base rule never sees a value the caller left in out.
    out.clear();
    return CPVSettingsProfileBase::GetLogDir(name, out);
}

void CPVAgentSettingsProfile::WriteShadowCopyFolders()
{
    std::wstring shadow;
    CGoRegKey key;
    std::wstring configured;
    // The configured value wins only when it is non-empty, expands, and names a folder that can be
    // made. Otherwise the SHADOWCOPY data folder is used.
    if (key.Open(HKEY_LOCAL_MACHINE, kPvAgentParametersKey, KEY_READ) &&
        key.QueryStringValue(L"ShadowCopyDir", configured) && !configured.empty()) {
        ExpandEnvironmentPath(configured);
        if (PvCreateFolder(vmplat::WideToUtf8(configured)) == ERROR_SUCCESS) {
            shadow = configured;
            // configured was checked to be non-empty, so back() has a character. For example,
            // "D:/shadow" and "D:/shadow/" both end as "D:/shadow/".
            if (shadow.back() != L'/') shadow += L'/';
        }
    }
    if (shadow.empty()) shadow = vmplat::Utf8ToWide(PvGetDataFolder(kAgentName, "SHADOWCOPY"));

    std::wstring sessions = shadow + L"SESSIONS/";
    // If SESSIONS cannot be made below a configured shadow folder, it falls back to the data
    // folder's SHADOWCOPY/SESSIONS. That folder may sit under a different parent than
    // ShadowCopyDir.
    if (PvCreateFolder(vmplat::WideToUtf8(sessions)) != ERROR_SUCCESS)
        sessions = vmplat::Utf8ToWide(PvGetDataFolder(kAgentName, "SHADOWCOPY/SESSIONS"));

    WriteWString("", "ShadowCopyDir", shadow.c_str());
    WriteWString("", "ShadowSessionsDir", sessions.c_str());
}
