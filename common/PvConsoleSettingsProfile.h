// The settings profile of the suite's management console
// ("QuillmereConsole"): the base folders and its XML-RPC time-outs from the
// user's console settings.
#pragma once

#include "common/PvSettingsProfile.h"

// The console's key below HKEY_CURRENT_USER.
inline constexpr const wchar_t* kPvConsoleSettingsKey = L"Software\\Quillmere\\ManagementConsole\\Settings";

class CPVConsoleSettingsProfile : public TPVSettingsProfile<CPVConsoleSettingsProfile> {
public:
    explicit CPVConsoleSettingsProfile(BYTE flag = 0);
    ~CPVConsoleSettingsProfile() override;
};
