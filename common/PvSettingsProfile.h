// The suite's settings profiles: settings stores of the runtime library that
// fill themselves, when they are built, with the folders and settings of one
// program of the suite. A profile works out the program's folders (see
// PvDataFolders.h), creates them, reads the program's log and XML-RPC
// settings from its registry key, and keeps everything as named values in
// its unnamed section. The XML-RPC time-outs and the log categories also go
// into the process profile, and the default time-out becomes the process
// default (ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h).
//
// A program's class T gives the log-folder rule as a static function
// T::GetLogDir(profile, name, out); the base's rule is the common folder's
// "LOG" below the program's.
#pragma once

#include "ZiVir/rtl/settings/GoProfile.h"
#include "common/PvDataFolders.h"
#include "platform/Registry.h"
#include "platform/WinTypes.h"

#include <string>

class CPVSettingsProfileBase : public CGoRegistryProfile {
public:
    static constexpr int kXmlRpcTimeoutDefault = 10000;
    static constexpr int kXmlRpcTimeoutLong = 60000;
    static constexpr int kXmlRpcTimeoutReadWrite = 12000;
    static constexpr int kLogLevel = 2;

    explicit CPVSettingsProfileBase(BYTE flag);
    ~CPVSettingsProfileBase() override;

    // PvGetCommonDataFolder(name, none).
    static HRESULT GetAppDir(const char* name, std::string& out);
    // PvGetCommonDataFolder(name, "LOG").
    static HRESULT GetLogDir(const char* name, std::string& out);
    // The rule the profile template asks its program class for; the base's
    // needs no profile.
    static HRESULT GetLogDir(CPVSettingsProfileBase& profile, const char* name, std::string& out);
    // No rule of their own: E_FAIL, out untouched.
    static HRESULT GetLogName(const char* name, std::string& out);
    static HRESULT GetDebugLogFileName(const char* name, std::string& out);
    // <common>/Quillmere/, created.
    static HRESULT GetRootDir(std::string& out);

    // Each present value "XmlRpcTimeoutDefault", "XmlRpcTimeoutLong",
    // "XmlRpcTimeoutReadWrite" of the key replaces its time-out (0 counting as
    // the built-in value). Then, whether or not the key opened, the three go
    // into the process profile and the first becomes the process default.
    void ReadXmlRpcTimeouts(HKEY root, const wchar_t* path);
    // "LogCategoryFlags" (else 0), written into the process profile.
    void ReadLogCategoryFlags(HKEY root, const wchar_t* path);
    // "LogLevel" (else as it was), written into this profile.
    void ReadLogLevel(HKEY root, const wchar_t* path);

    int GetXmlRpcTimeoutDefault() const { return m_xmlRpcTimeoutDefault; }
    int GetXmlRpcTimeoutLong() const { return m_xmlRpcTimeoutLong; }
    int GetXmlRpcTimeoutReadWrite() const { return m_xmlRpcTimeoutReadWrite; }
    int GetLogCategoryFlags() const { return m_logCategoryFlags; }
    int GetLogLevel() const { return m_logLevel; }

protected:
    // The application folder: GetAppDir, else the module folder.
    static std::string AppFolderOf(const char* name);
    // Writes the program's folders and log names: "AppDir", "debuglogdir",
    // "debuglogfilename", "LogDir", "LogName", "LogFullPath", "PvRootDir".
    void WriteProgramFolders(const char* name, const std::string& appDir, const std::string& logDir);
    void WriteText(const char* name, const std::string& value) { WriteString("", name, value.c_str()); }

private:
    int m_xmlRpcTimeoutDefault = kXmlRpcTimeoutDefault;
    int m_xmlRpcTimeoutLong = kXmlRpcTimeoutLong;
    int m_xmlRpcTimeoutReadWrite = kXmlRpcTimeoutReadWrite;
    int m_logCategoryFlags = 0;
    int m_logLevel = kLogLevel;
};

template <class T>
class TPVSettingsProfile : public CPVSettingsProfileBase {
public:
    TPVSettingsProfile(const char* name, BYTE flag) : CPVSettingsProfileBase(flag)
    {
        const std::string app = AppFolderOf(name);
        std::string log;
        if (FAILED(T::GetLogDir(*this, name, log))) PvGetModuleDataFolder(name, "LOG", log);
        WriteProgramFolders(name, app, log);
    }
    ~TPVSettingsProfile() override = default;
};

template <class T>
class TPVInventoryClientProfile : public TPVSettingsProfile<T> {
public:
    TPVInventoryClientProfile(const char* name, BYTE flag) : TPVSettingsProfile<T>(name, flag)
    {
        std::string outbox;
        if (FAILED(GetOutboxDir(name, outbox))) PvGetModuleDataFolder(name, "OUTBOX", outbox);
        this->WriteText("OutboxDir", outbox);
    }
    ~TPVInventoryClientProfile() override = default;

    static HRESULT GetOutboxDir(const char* name, std::string& out)
    {
        return PvGetCommonDataFolder(name, "OUTBOX", out);
    }
};

template <class T>
class TPVInventoryServerProfile : public TPVSettingsProfile<T> {
public:
    TPVInventoryServerProfile(const char* name, BYTE flag) : TPVSettingsProfile<T>(name, flag)
    {
        std::string inbox;
        if (FAILED(GetInboxDir(name, inbox))) PvGetModuleDataFolder(name, "INBOX", inbox);
        this->WriteText("InboxDir", inbox);
    }
    ~TPVInventoryServerProfile() override = default;

    static HRESULT GetInboxDir(const char* name, std::string& out) { return PvGetCommonDataFolder(name, "INBOX", out); }
};
