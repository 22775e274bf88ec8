// The suite's shared vocabulary of numbered values turned into their fixed
// texts (for logs and lists) or into other numbers (resource ids, groups):
// directory nodes and kinds, terminal-session states, device classes and
// groups, agent modes and states, notification codes, access levels, tray
// commands, online states, device-id kinds and port types. Pure functions
// over constant tables; a value outside a table gives the table's fallback.
// Suite modules are in PvSuiteModules.h, user-interface languages in
// PvUiLanguages.h.
#pragma once

#include "platform/WinTypes.h"

// Node types 0-6 and 23-25, 50-52; others give "".
const char* GetDirectoryNodeTypeName(unsigned type);
// Types 0-6; any other counts as 0 (6004).
int GetDirectoryNodeTypeResourceId(int type);
// The low 16 bits: "None", "AD", "NDS", "LDAP"; others "Unknown".
const char* GetDirectoryKindName(unsigned kind);
// WTS_CONNECTSTATE_CLASS 0-9; above "WTSUnknown".
const char* GetWtsConnectStateName(unsigned state);

// Device classes 0-23 and 100; others "UNKNOWN CLASS", group 2, 6100.
const char* GetDeviceClassName(unsigned deviceClass);
int GetDeviceClassResourceId(int deviceClass);
int GetDeviceClassGroup(unsigned deviceClass);
// Groups 0-5, each named after the classes put into it; others count as 0.
const char* GetDeviceGroupName(unsigned group);
BOOL IsDataDeviceClass(unsigned deviceClass);
BOOL IsNonDataDeviceClass(unsigned deviceClass);

const char* GetAgentModeName(int mode);
// States 0-5; others "".
const char* GetAgentStateName(unsigned state);
// Codes 1-41; others "".
const char* GetNotificationCodeName(unsigned code);

// TRUE when every bit of flags is set in value.
BOOL HasAllFlags(int value, int flags);
// "not controlled", "full", "print access" (printers) or "readonly",
// "schedule", "none", tested in this order.
const char* GetAccessLevelName(unsigned rights, int deviceClass);

// Commands 0-33; others "unknown".
const char* GetTrayCommandName(unsigned command);
const char* GetOnlineStateName(int state);
// Kinds 0-5; others count as 0.
const char* GetDeviceIdKindName(unsigned kind);
const char* GetPortTypeName(unsigned portType);
