/*
 * Implements the base profile's folder rules and the readers of the program's registry settings.
 * The folder getters return HRESULTs so the templates can fall back to module folders, and
 * WriteProgramFolders turns the chosen folders into named values. The three readers take values
 * from a registry key and then publish the result, with the member fields holding the current
 * state.
 */
#include "common/PvSettingsProfile.h"

#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"
#include "ZiVir/rtl/system/GoRegKey.h"

namespace {

// A present value replaces the field; 0 stands for the built-in value.
void ReadTimeout(CGoRegKey& key, const wchar_t* name, int builtIn, int& field)
{
    DWORD value = 0;
    // For example, a stored 0 for XmlRpcTimeoutLong sets 60000, a stored 30000 sets 30000, and no
    // value keeps whatever the field held.
    if (key.QueryDWORDValue(name, &value)) field = value == 0 ? builtIn : static_cast<int>(value);
}

}  // namespace

CPVSettingsProfileBase::CPVSettingsProfileBase(BYTE flag) : CGoRegistryProfile(flag) {}

CPVSettingsProfileBase::~CPVSettingsProfileBase() = default;

HRESULT CPVSettingsProfileBase::GetAppDir(const char* name, std::string& out)
{
    return PvGetCommonDataFolder(name, nullptr, out);
}

HRESULT CPVSettingsProfileBase::GetLogDir(const char* name, std::string& out)
{
    return PvGetCommonDataFolder(name, "LOG", out);
}

HRESULT CPVSettingsProfileBase::GetLogDir(CPVSettingsProfileBase&, const char* name, std::string& out)
{
    return GetLogDir(name, out);
}

HRESULT CPVSettingsProfileBase::GetLogName(const char*, std::string&) { return E_FAIL; }

HRESULT CPVSettingsProfileBase::GetDebugLogFileName(const char*, std::string&) { return E_FAIL; }

HRESULT CPVSettingsProfileBase::GetRootDir(std::string& out)
{
    std::string common;
    if (const HRESULT hr = PvGetCommonAppDataFolder(common); FAILED(hr)) return hr;
    // The company folder name goes between two '/' after the common folder. out is set only after
    // the folder has been created.
    const std::string folder = common + '/' + kPvCompanyFolderName + '/';
    if (const DWORD error = PvCreateFolder(folder)) return HRESULT_FROM_WIN32(error);
    out = folder;
    return S_OK;
}

std::string CPVSettingsProfileBase::AppFolderOf(const char* name)
{
    std::string app;
    if (FAILED(GetAppDir(name, app))) PvGetModuleDataFolder(name, nullptr, app);
    return app;
}

void CPVSettingsProfileBase::WriteProgramFolders(const char* name, const std::string& appDir, const std::string& logDir)
{
    std::string logName = name;
    // The base's getters are the ones called here, and they leave their text untouched, so the log
    // name stays name and the debug file stays "<name>_Debug.log".
    GetLogName(name, logName);
    std::string debugName = std::string(name) + "_Debug.log";
    GetDebugLogFileName(name, debugName);

    WriteText("AppDir", appDir);
    WriteText("debuglogdir", logDir);
    WriteText("debuglogfilename", debugName);
    WriteText("LogDir", logDir);
    WriteText("LogName", logName);
    // logDir and the name are joined without adding a separator, so ".../LOG/" and "Srv" give
    // ".../LOG/Srv.log".
    WriteText("LogFullPath", logDir + logName + ".log");

    std::string root;
    WriteText("PvRootDir", SUCCEEDED(GetRootDir(root)) ? root : appDir);
}

void CPVSettingsProfileBase::ReadXmlRpcTimeouts(HKEY root, const wchar_t* path)
{
    CGoRegKey key;
    if (key.Open(root, path, KEY_ALL_ACCESS)) {
        ReadTimeout(key, L"XmlRpcTimeoutDefault", kXmlRpcTimeoutDefault, m_xmlRpcTimeoutDefault);
        ReadTimeout(key, L"XmlRpcTimeoutLong", kXmlRpcTimeoutLong, m_xmlRpcTimeoutLong);
        ReadTimeout(key, L"XmlRpcTimeoutReadWrite", kXmlRpcTimeoutReadWrite, m_xmlRpcTimeoutReadWrite);
    }
    // Written even when the key did not open, so the process profile always carries the values in
    // force, built-in ones included.
    GoProfileWriteInt("", "XmlRpcTimeoutDefault", m_xmlRpcTimeoutDefault);
    GoProfileWriteInt("", "XmlRpcTimeoutLong", m_xmlRpcTimeoutLong);
    GoProfileWriteInt("", "XmlRpcTimeoutReadWrite", m_xmlRpcTimeoutReadWrite);
    SetDefaultXmlRpcTimeout(m_xmlRpcTimeoutDefault);
}

void CPVSettingsProfileBase::ReadLogCategoryFlags(HKEY root, const wchar_t* path)
{
    // Cleared first, so a missing value or key resets flags left by an earlier read instead of
    // keeping them.
    m_logCategoryFlags = 0;
    CGoRegKey key;
    DWORD value = 0;
    if (key.Open(root, path, KEY_ALL_ACCESS) && key.QueryDWORDValue(L"LogCategoryFlags", &value))
        m_logCategoryFlags = static_cast<int>(value);
    GoProfileWriteInt("", "LogCategoryFlags", m_logCategoryFlags);
}

void CPVSettingsProfileBase::ReadLogLevel(HKEY root, const wchar_t* path)
{
    CGoRegKey key;
    DWORD value = 0;
    if (key.Open(root, path, KEY_ALL_ACCESS) && key.QueryDWORDValue(L"LogLevel", &value))
        m_logLevel = static_cast<int>(value);
    WriteInt("", "LogLevel", m_logLevel);
}
