/*
 * Maps numeric codes to display texts and resource ids through fixed tables. There are two lookup
 * styles: NameOf scans a sparse value-and-name table, and NameAt indexes a dense array from 0.
 * Each public function picks one style and supplies its own fallback for unknown codes, so no name
 * lookup returns null. Device classes keep their name, group and resource id in one record, with a
 * separate record for unknown classes.
 */
#include "common/PvEnumTexts.h"

#include <iterator>

namespace {

struct NamedValue {
    unsigned value;
    const char* name;
};

template <std::size_t N>
const char* NameOf(const NamedValue (&table)[N], unsigned value, const char* fallback)
{
    for (const NamedValue& entry : table) {
        if (entry.value == value) return entry.name;
    }
    return fallback;
}

// A dense table indexed from 0.
template <std::size_t N>
const char* NameAt(const char* const (&table)[N], unsigned index, const char* fallback)
{
    // The index is unsigned, so a negative value a caller casts becomes large and takes the
    // fallback.
    return index < N ? table[index] : fallback;
}

// Sparse table: 7 to 22, 26 to 49 and anything above 52 have no entry and give the empty text.
constexpr NamedValue kDirectoryNodeTypes[] = {
    {0, "Unknown"},
    {1, "Domain"},
    {2, "Organizational Unit"},
    {3, "Group"},
    {4, "User"},
    {5, "Folder"},
    {6, "Computer"},
    {23, "Portvane Group"},
    {24, "VaultionPro Group"},
    {25, "Workgroup"},
    {50, "Unknown user"},
    {51, "Default user"},
    {52, "Default computer"},
};

// Indexed directly by node type, 0 to 6 only. Any other type, including the named ones from 23 up,
// gets the first entry.
constexpr int kDirectoryNodeTypeResourceIds[] = {6004, 6000, 6001, 6006, 6002, 6003, 6005};

constexpr const char* kDirectoryKinds[] = {"None", "AD", "NDS", "LDAP"};

// Positions match the WTS_CONNECTSTATE_CLASS enumeration, where WTSActive is 0, so the order must
// stay as it is.
constexpr const char* kWtsConnectStates[] = {"WTSActive",       "WTSConnected", "WTSConnectQuery", "WTSShadow",
                                             "WTSDisconnected", "WTSIdle",      "WTSListen",       "WTSReset",
                                             "WTSDown",         "WTSInit"};

struct DeviceClass {
    unsigned value;
    const char* name;
    int group;
    int resourceId;
};

// Each group is an index into kDeviceGroups. Class 100 breaks the run of numbers, so the lookup
// scans the table instead of indexing it.
constexpr DeviceClass kDeviceClasses[] = {
    {0, "Unknown", 2, 6100},
    {1, "CD / DVD", 1, 6101},
    {2, "Floppy Disk", 1, 6102},
    {3, "Parallel Port", 5, 6103},
    {4, "Serial Port", 5, 6104},
    {5, "External Storage", 1, 6105},
    {6, "Infrared", 4, 6106},
    {7, "Bluetooth", 4, 6107},
    {8, "WiFi", 4, 6108},
    {9, "FireWire", 5, 6109},
    {10, "PCMCIA", 5, 6110},
    {11, "Scanners and Cameras", 2, 6111},
    {12, "TV Tuner", 2, 6112},
    {13, "Printers", 2, 6113},
    {14, "USB (without keyboards, mouses...)", 5, 6114},
    {15, "PDA & Windows Mobile", 3, 6115},
    {16, "Blackberry", 3, 6116},
    {17, "Modem", 4, 6117},
    {18, "ISDN Cards", 4, 6118},
    {19, "Sound, video and game controllers", 2, 6119},
    {20, "Fixed Disk", 1, 6120},
    {21, "Thin Client Storage", 1, 6121},
    {22, "Network share", 1, 6122},
    {23, "Apple", 3, 6123},
    {100, "Cloud", 2, 6124},
};
// Returned for any class that is not in the table. It shares class 0's group and resource id but
// not its name: class 0 gives "Unknown" and class 999 gives "UNKNOWN CLASS".
constexpr DeviceClass kUnknownDeviceClass{0, "UNKNOWN CLASS", 2, 6100};

const DeviceClass& FindDeviceClass(unsigned deviceClass)
{
    for (const DeviceClass& known : kDeviceClasses) {
        if (known.value == deviceClass) return known;
    }
    return kUnknownDeviceClass;
}

// The classes put into group 3 are the mobile ones, into 4 the communication
// ones and into 5 the ports: the names follow the classes.
constexpr const char* kDeviceGroups[] = {"Unknown", "Storages", "Devices", "Mobile", "Communications", "Ports"};

// The two sets are not complements: class 11 is in both, and class 100 is in neither.
constexpr unsigned kDataDeviceClasses[] = {1, 2, 5, 11, 13, 20, 21, 22};
constexpr unsigned kNonDataDeviceClasses[] = {0, 3, 4, 6, 7, 8, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 23};

template <std::size_t N>
BOOL Contains(const unsigned (&set)[N], unsigned value)
{
    for (const unsigned member : set) {
        if (member == value) return TRUE;
    }
    return FALSE;
}

// Modes start at 1, so 0 and any other value give "UNDEFINED".
constexpr NamedValue kAgentModes[] = {{1, "NORMAL"}, {2, "ADMINISTRATION"}, {3, "DEBUG"}};

constexpr const char* kAgentStates[] = {
    "NORMAL (working full power)", "OFFLINE", "STOPPED", "ONLINE", "CONFIGURED", "REGISTERED"};

// Codes from 1.
constexpr const char* kNotificationCodes[] = {
    "USER_DATA_CHANGED",
    "REVISION_CHANGED",
    "DS_CHANGED",
    "ACCESS_QUERIES_CHANGED",
    "ACCESS_RIGHTS_CHANGED",
    "WHITELIST_CHANGED",
    "APPCTRL_POLICIES_CHANGED",
    "CONTENTFILTER_CHANGED",
    "CHECK_CONNECTION",
    "CLIENTSETTINGS_CHANGED",
    "UPDATE_AGENT",
    "NEW_ENTITIES",
    "VP_SETTINGS_CHANGED",
    "VAULTION_KEY_CHANGED",
    "SERVER_DATA_CHANGED",
    "PLUGIN_DATA_CHANGED",
    "KR_SETTINGS_CHANGED",
    "APP_TRUSTED_CHANGED",
    "BM_SETTINGS_CHANGED",
    "AGENTS_CHANGED",
    "AUDIT_CHANGED",
    "UPDATE_AUDIT",
    "CHECK_AGENT_STATE",
    "WLANFILTER_CHANGED",
    "AB_SETTINGS_CHANGED",
    "FE_FOLDERS_CHANGED",
    "ACCOUNT_SETTINGS_CHANGED",
    "BDE_SETTINGS_CHANGED",
    "COMPUTER_ADDONS_CHANGED",
    "AV_ENGINE",
    "AV_PAUSE_SCAN",
    "AV_RESUME_SCAN",
    "AV_CANCEL_SCAN",
    "AV_SETTINGS_CHANGED",
    "AV_UPDATE_PARAMS_CHANGED",
    "AV_NEW_SIGNATURES",
    "AV_TASKS_CHANGED",
    "CLOUD_SETTINGS_CHANGED",
    "MDM_RESPONSE",
    "MDM_SETTINGS",
    "CURRENCY_SYMBOL",
};

// Indexed by command from 0, so a command's number is its position. Reordering the list renames
// existing commands.
constexpr const char* kTrayCommands[] = {
    "tray started",
    "set state",
    "set access rights",
    "close tray",
    "query access rights",
    "tray result",
    "enter device unlock code",
    "set device info",
    "reset device info",
    "set client settings",
    "show message",
    "impersonate user",
    "revert to self",
    "set session info",
    "reset computer access rights",
    "set security object",
    "import rights",
    "set encryption type",
    "delete log files",
    "reset agent state",
    "accept learning message",
    "encryption stick",
    "add vaultionpro mobile password",
    "delete vaultionpro mobile password",
    "change vaultionpro mobile password",
    "set current vaultionpro mobile password",
    "set vaultionpro mobile passwords",
    "vaultionpro mobile password setup result",
    "cancel vaultion password request",
    "request vaultion password",
    "vaultion password reply",
    "set unencrypted file transfer settings",
    "show unencrypted mode ended notification",
    "generate unlock request code",
};

constexpr NamedValue kOnlineStates[] = {{0, "Online"}, {1, "Offline"}};

// "Name  " and "Sign  " are padded to the width of the others.
constexpr const char* kDeviceIdKinds[] = {"InstID", "HardID", "VolmID", "Name  ", "Sign  ", "InstVolm"};

// These values match the port classes in kDeviceClasses: 3, 4, 9, 10 and 14.
constexpr NamedValue kPortTypes[] = {{0, "Unknown"},        {3, "Parallel"}, {4, "Serial"},
                                     {9, "FireWire(1394)"}, {10, "PCMCIA"},  {14, "USB"}};

// Rights bits are read 1, write 2, schedule 4 and not-controlled 8. GetAccessLevelName tests them
// in a fixed priority.
constexpr unsigned kRightsNotControlled = 8;
constexpr unsigned kRightsRead = 1;
constexpr unsigned kRightsWrite = 2;
constexpr unsigned kRightsSchedule = 4;
// The same number as the Printers class in kDeviceClasses.
constexpr int kPrinterClass = 13;

}  // namespace

const char* GetDirectoryNodeTypeName(unsigned type) { return NameOf(kDirectoryNodeTypes, type, ""); }

int GetDirectoryNodeTypeResourceId(int type)
{
    const auto index = static_cast<unsigned>(type);
    // A negative type becomes huge after the cast and so takes index 0.
    return kDirectoryNodeTypeResourceIds[index < std::size(kDirectoryNodeTypeResourceIds) ? index : 0];
}

// Only the low 16 bits choose the name. For example, 0x00010003 masks to 3 and gives "LDAP".
const char* GetDirectoryKindName(unsigned kind) { return NameAt(kDirectoryKinds, kind & 0xFFFFu, "Unknown"); }

const char* GetWtsConnectStateName(unsigned state) { return NameAt(kWtsConnectStates, state, "WTSUnknown"); }

const char* GetDeviceClassName(unsigned deviceClass) { return FindDeviceClass(deviceClass).name; }

// The cast lets a negative class reach the unknown-class record.
int GetDeviceClassResourceId(int deviceClass) { return FindDeviceClass(static_cast<unsigned>(deviceClass)).resourceId; }

int GetDeviceClassGroup(unsigned deviceClass) { return FindDeviceClass(deviceClass).group; }

// An unknown group gives the first entry, "Unknown".
const char* GetDeviceGroupName(unsigned group) { return NameAt(kDeviceGroups, group, kDeviceGroups[0]); }

BOOL IsDataDeviceClass(unsigned deviceClass) { return Contains(kDataDeviceClasses, deviceClass); }

// Both set tests answer FALSE for any class that is not listed, including unknown ones.
BOOL IsNonDataDeviceClass(unsigned deviceClass) { return Contains(kNonDataDeviceClasses, deviceClass); }

const char* GetAgentModeName(int mode) { return NameOf(kAgentModes, static_cast<unsigned>(mode), "UNDEFINED"); }

const char* GetAgentStateName(unsigned state) { return NameAt(kAgentStates, state, ""); }

// Codes start at 1: code 1 gives the first name, 41 gives "CURRENCY_SYMBOL" and 42 gives the empty
// text. Code 0 is handled first, before code - 1 would wrap around.
const char* GetNotificationCodeName(unsigned code) { return code == 0 ? "" : NameAt(kNotificationCodes, code - 1, ""); }

// TRUE only when every bit of flags is set, so flags 0 always gives TRUE. For example, value 6
// gives TRUE with flags 2 and FALSE with flags 3.
BOOL HasAllFlags(int value, int flags) { return (value & flags) == flags ? TRUE : FALSE; }

const char* GetAccessLevelName(unsigned rights, int deviceClass)
{
    // Not-controlled outranks every other bit, so rights 9 read "not controlled", not "readonly".
    if ((rights & kRightsNotControlled) != 0) return "not controlled";
    if ((rights & (kRightsRead | kRightsWrite)) == (kRightsRead | kRightsWrite)) return "full";
    // Read without write gives "print access" for printers and "readonly" for any other class.
    // Rights 5 also give "readonly", because read outranks schedule.
    if ((rights & kRightsRead) != 0) return deviceClass == kPrinterClass ? "print access" : "readonly";
    if ((rights & kRightsSchedule) != 0) return "schedule";
    // Write alone (rights 2) reaches this line and reads "none".
    return "none";
}

const char* GetTrayCommandName(unsigned command) { return NameAt(kTrayCommands, command, "unknown"); }

// Only 0 and 1 are named. A negative state becomes a large unsigned value and gives "UNKNOWN".
const char* GetOnlineStateName(int state) { return NameOf(kOnlineStates, static_cast<unsigned>(state), "UNKNOWN"); }

// An unknown kind gives the first entry, "InstID".
const char* GetDeviceIdKindName(unsigned kind) { return NameAt(kDeviceIdKinds, kind, kDeviceIdKinds[0]); }

const char* GetPortTypeName(unsigned portType) { return NameOf(kPortTypes, portType, "Unknown"); }
