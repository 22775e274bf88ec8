// The settings profile of the suite's agent service ("QuillmereAgent"): its
// folders (MSI packages, shadow copies, disk encryption, antivirus), its log
// folder from the service's "LogPath", and its log and XML-RPC settings from
// the service's registry key.
#pragma once

#include "common/PvSettingsProfile.h"

#include <string>

// The agent service's key below HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kPvAgentParametersKey =
    L"SYSTEM\\CurrentControlSet\\Services\\QuillmereAgent\\Parameters";

class CPVAgentSettingsProfile : public TPVInventoryClientProfile<CPVAgentSettingsProfile> {
public:
    explicit CPVAgentSettingsProfile(BYTE flag = 0);
    ~CPVAgentSettingsProfile() override;

    // Writes "LogAppProName" and "LogAppProDir" into the profile. The log
    // folder is <LogPath>/QuillmereAgent/ when the service's "LogPath" names
    // a folder that can be made, else the base's rule.
    static HRESULT GetLogDir(CPVSettingsProfileBase& profile, const char* name, std::string& out);

private:
    void WriteShadowCopyFolders();
};
