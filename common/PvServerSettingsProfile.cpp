/*
 * Fills the server service's profile. The base templates first write the program folders, the log
 * folder and the inbox; then the constructor adds the server's own folders and reads its XML-RPC
 * time-outs from the service key. GetLogDir and ArchiveFolder read the service's registry values
 * and fall back to the shared data-folder rules when a value is missing or its folder cannot be
 * created.
 */
#include "common/PvServerSettingsProfile.h"

#include "ZiVir/rtl/file/PathNames.h"
#include "ZiVir/rtl/system/GoRegKey.h"
#include "platform/TextConv.h"

namespace {

constexpr const char* kServerName = "QuillmereServer";
constexpr DWORD kLogDirBytes = 256;

}  // namespace

CPVServerSettingsProfile::CPVServerSettingsProfile(BYTE flag)
    : TPVInventoryServerProfile<CPVServerSettingsProfile>(kServerName, flag)
{
    WriteText("LogDbSyncReadName", "DSSyncRead");
    std::string logDir;
    // Reads back the "LogDir" that the base constructor has already written, so the sync log
    // shares the program's log folder; "/" is used only if none is there.
    ReadString("", "LogDir", logDir, "/");
    WriteText("LogDbSyncDir", logDir);
    WriteText("FileIdDbPath", PvGetDataFolder(kServerName, nullptr) + "PvContentFilterDb.xml");
    WriteText("FilesDir", PvGetDataFolder(kServerName, "FILES", "FILES", "FILES"));
    WriteText("ShadowCopyDir", PvGetDataFolder(kServerName, "SHADOWCOPY"));
    WriteWString("", "ArchiveDir", ArchiveFolder().c_str());
    ReadXmlRpcTimeouts(HKEY_LOCAL_MACHINE, kPvServerParametersKey);
    WriteText("AVDIR", PvGetDataFolder(kServerName, "AVDIR"));
    WriteText("ANDROID", PvGetDataFolder(kServerName, "ANDROID"));
    WriteText("ANDROID_LOGS", PvGetDataFolder(kServerName, "ANDROID_LOGS"));
}

CPVServerSettingsProfile::~CPVServerSettingsProfile() = default;

HRESULT CPVServerSettingsProfile::GetLogDir(CPVSettingsProfileBase&, const char* name, std::string& out)
{
    CGoRegKey key;
    char buffer[kLogDirBytes];
    if (key.Open(HKEY_LOCAL_MACHINE, kPvServerParametersKey, KEY_ALL_ACCESS) &&
        key.QueryStringValue(L"logdir", kLogDirBytes, buffer)) {
        std::string folder = buffer;
        ExpandEnvironmentPath(folder);
        if (PvCreateFolder(folder) == ERROR_SUCCESS) {
            out = folder;
            return S_OK;
        }
    }
    // Reached when the key cannot be opened with full access, when the value is missing, or when
    // its folder cannot be created.
    return CPVSettingsProfileBase::GetLogDir(name, out);
}

std::wstring CPVServerSettingsProfile::ArchiveFolder()
{
    CGoRegKey key;
    std::wstring configured;
    if (key.Open(HKEY_LOCAL_MACHINE, kPvServerParametersKey, KEY_ALL_ACCESS) &&
        key.QueryStringValue(L"ArchivePath", configured)) {
        // A share is taken as it is: it may be unreachable now and later not.
        if (configured.size() > 2 && configured.starts_with(L"\\\\")) return configured;
        ExpandEnvironmentPath(configured);
        // A local path that cannot be created falls through to the common "ARCHIVE" folder.
        if (PvCreateFolder(vmplat::WideToUtf8(configured)) == ERROR_SUCCESS) return configured;
    }
    return vmplat::Utf8ToWide(PvGetDataFolder(kServerName, "ARCHIVE", "ARCHIVE", "ARCHIVE"));
}
