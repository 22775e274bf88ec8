/*
 * Console profile: the base folders, plus XML-RPC time-outs read from the current user's console
 * key at construction.
 */
#include "common/PvConsoleSettingsProfile.h"

CPVConsoleSettingsProfile::CPVConsoleSettingsProfile(BYTE flag)
    : TPVSettingsProfile<CPVConsoleSettingsProfile>("QuillmereConsole", flag)
{
    ReadXmlRpcTimeouts(HKEY_CURRENT_USER, kPvConsoleSettingsKey);
}

CPVConsoleSettingsProfile::~CPVConsoleSettingsProfile() = default;
