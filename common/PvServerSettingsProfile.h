// The settings profile of the suite's server service ("QuillmereServer"):
// its folders (files, shadow copies, archive, antivirus, mobile devices), its
// log folder from the service's "logdir", and its XML-RPC time-outs from the
// service's registry key.
#pragma once

#include "common/PvSettingsProfile.h"

#include <string>

// The server service's key below HKEY_LOCAL_MACHINE.
inline constexpr const wchar_t* kPvServerParametersKey =
    L"SYSTEM\\CurrentControlSet\\Services\\QuillmereServer\\Parameters";

class CPVServerSettingsProfile : public TPVInventoryServerProfile<CPVServerSettingsProfile> {
public:
    explicit CPVServerSettingsProfile(BYTE flag = 0);
    ~CPVServerSettingsProfile() override;

    // The service's "logdir", expanded and created, taken as it is written
    // (no separator added); else the base's rule.
    static HRESULT GetLogDir(CPVSettingsProfileBase& profile, const char* name, std::string& out);

private:
    // "ArchivePath": a UNC path ("\\server\share...") as it is, any other
    // expanded and created; else the common "ARCHIVE" folder.
    static std::wstring ArchiveFolder();
};
