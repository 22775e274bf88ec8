/*
 * Answers Windows system queries on a POSIX host: every version check compares against the fixed
 * values GoGetOsVersionInfo fills in, while architecture, page size, processor count and computer
 * name come from uname and sysconf. Thread locale and UI language live in thread_local variables
 * that SetThreadUiLanguage writes and the getters read.
 */
#include "ZiVir/rtl/system/GoSystemInfo.h"

#include "platform/TextConv.h"
#include "platform/Volume.h"
#include "platform/WinError.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>

namespace {

constexpr WORD kLangRussian = 0x19;
constexpr WORD kLangChinese = 0x04;
constexpr WORD kLangGerman = 0x07;
constexpr WORD kSubLangDefault = 1;
constexpr WORD kSortGermanPhoneBook = 1;
constexpr LANGID kDefaultUiLanguage = 0x409;

// Language ids keep the primary language in the low 10 bits and the sublanguage above; e.g.
// MakeLangId(0x07, 1) is 0x407 and PrimaryLanguage(0x407) is 0x07.
constexpr WORD PrimaryLanguage(LANGID language) { return language & 0x3FF; }
constexpr LANGID MakeLangId(WORD primary, WORD sub) { return static_cast<LANGID>((sub << 10) | primary); }
// The sort id sits from bit 16 up, so MakeLcid(0x407, 1) is 0x10407.
constexpr LCID MakeLcid(LANGID language, WORD sort) { return (static_cast<LCID>(sort) << 16) | language; }

// Each thread starts with the default UI language and sort 0 until it calls SetThreadUiLanguage.
thread_local LCID t_threadLocale = MakeLcid(kDefaultUiLanguage, 0);
thread_local LANGID t_threadUiLanguage = kDefaultUiLanguage;

// The version the system's version check compares against: major, minor and
// service pack in that order, each deciding only when the ones before tie.
bool VersionAtLeast(DWORD major, DWORD minor, WORD servicePack)
{
    GoOsVersionInfo os;
    GoGetOsVersionInfo(os);
    // e.g. against the fixed 6.1 SP1, VersionAtLeast(6, 0, 0) holds at the minor check and (5, 1,
    // 2) at the major one, without looking at the service pack.
    if (os.majorVersion != major) return os.majorVersion > major;
    if (os.minorVersion != minor) return os.minorVersion > minor;
    return os.servicePackMajor >= servicePack;
}

WORD ArchitectureOfMachine(const char* machine)
{
    const std::string name(machine);
    if (name == "x86_64") return PROCESSOR_ARCHITECTURE_AMD64;
    if (name == "aarch64" || name == "arm64") return PROCESSOR_ARCHITECTURE_ARM64;
    if (name == "ia64") return PROCESSOR_ARCHITECTURE_IA64;
    // Matches four-letter names such as "i386" or "i686"; any other name starting with "arm" falls
    // to 32-bit ARM after the 64-bit spellings are tried.
    if (name.size() == 4 && name[0] == 'i' && name.compare(2, 2, "86") == 0) return PROCESSOR_ARCHITECTURE_INTEL;
    if (name.compare(0, 3, "arm") == 0) return PROCESSOR_ARCHITECTURE_ARM;
    return PROCESSOR_ARCHITECTURE_UNKNOWN;
}

WORD NativeArchitecture()
{
    struct utsname names {};
    if (uname(&names) != 0) return PROCESSOR_ARCHITECTURE_UNKNOWN;
    return ArchitectureOfMachine(names.machine);
}

// Evaluated during static initialization of this file; GetVistaOrGreaterFlag hands out a reference
// to it.
const bool g_vistaOrGreater = IsWindowsVistaOrGreater() != FALSE;

}  // namespace

void GoGetOsVersionInfo(GoOsVersionInfo& info)
{
    // Fixed values, the same on every call; every version check in this file rests on them.
    info.majorVersion = 6;
    info.minorVersion = 1;
    info.buildNumber = 7601;
    info.platformId = 2;
    info.csdVersion = L"Service Pack 1";
    info.servicePackMajor = 1;
    info.servicePackMinor = 0;
    info.suiteMask = 0x0100;  // single-user terminal services, as on every workstation
    info.productType = 1;
}

void QueryNativeSystemInfo(SYSTEM_INFO* info)
{
    *info = SYSTEM_INFO{};
    info->wProcessorArchitecture = NativeArchitecture();
    const long pageSize = sysconf(_SC_PAGESIZE);
    const long processors = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf returns -1 on failure, which is stored as 0.
    info->dwPageSize = pageSize > 0 ? static_cast<DWORD>(pageSize) : 0;
    info->dwNumberOfProcessors = processors > 0 ? static_cast<DWORD>(processors) : 0;
}

BOOL IsWow64()
{
    // Only a 32-bit build compares the machine's architecture; a 64-bit build returns FALSE.
    if constexpr (sizeof(void*) == 4) {
        const WORD native = NativeArchitecture();
        return native == PROCESSOR_ARCHITECTURE_AMD64 || native == PROCESSOR_ARCHITECTURE_ARM64 ? TRUE : FALSE;
    }
    return FALSE;
}

bool Is64BitWindows()
{
    SYSTEM_INFO info;
    QueryNativeSystemInfo(&info);
    return info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_AMD64 ||
           info.wProcessorArchitecture == PROCESSOR_ARCHITECTURE_IA64;
}

BOOL IsWindowsXPSP2OrGreater() { return VersionAtLeast(5, 1, 2) ? TRUE : FALSE; }

BOOL IsWindows2000SP4OrGreater() { return VersionAtLeast(5, 0, 4) ? TRUE : FALSE; }

BOOL IsWindowsVistaOrGreater() { return VersionAtLeast(6, 0, 0) ? TRUE : FALSE; }

BOOL IsWindows7OrGreater() { return VersionAtLeast(6, 1, 0) ? TRUE : FALSE; }

bool IsWindowsXP()
{
    GoOsVersionInfo os;
    GoGetOsVersionInfo(os);
    return os.majorVersion == 5 && os.minorVersion == 1;
}

bool IsWindowsVista()
{
    GoOsVersionInfo os;
    GoGetOsVersionInfo(os);
    return os.majorVersion == 6 && os.minorVersion == 0;
}

const bool& GetVistaOrGreaterFlag() { return g_vistaOrGreater; }

BOOL CancelIpChangeNotification(void* /*overlapped*/)
{
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

std::string GoGetComputerName()
{
    struct utsname names {};
    if (uname(&names) != 0) return {};
    return names.nodename;
}

LANGID MapUiLanguageId(LANGID language)
{
    switch (PrimaryLanguage(language)) {
    case kLangRussian: return 0x423;
    case kLangChinese: return 0x804;
    // Other languages keep their primary id with sublanguage 1, e.g. 0x0C07 becomes 0x407.
    default: return MakeLangId(PrimaryLanguage(language), kSubLangDefault);
    }
}

LANGID SetThreadUiLanguage(LANGID language)
{
    language = MapUiLanguageId(language);
    // German selects sort 1, so 0x407 gives the thread locale 0x10407; the locale is stored before
    // the version check, the UI language only after it.
    const WORD sort = PrimaryLanguage(language) == kLangGerman ? kSortGermanPhoneBook : 0;
    t_threadLocale = MakeLcid(language, sort);
    // Returns 0 without touching the UI language when the version check fails.
    if (!IsWindowsVistaOrGreater()) return 0;
    t_threadUiLanguage = language;
    return language;
}

LCID GoGetThreadLocale() { return t_threadLocale; }

LANGID GoGetThreadUiLanguage() { return t_threadUiLanguage; }

HRESULT GetDriveBytesPerSector(const std::string& path, DWORD* bytesPerSector)
{
    vmplat::VolumeInfo volume;
    if (!vmplat::GetVolumeInfoForPath(path, volume)) {
        const DWORD error = GetLastError();
        // A lookup that set no error still yields a failure, E_FAIL.
        return error != ERROR_SUCCESS ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
    *bytesPerSector = vmplat::GetSectorSizeForPath(path);
    return S_OK;
}

HRESULT GetDriveBytesPerSector(const std::wstring& path, DWORD* bytesPerSector)
{
    // Converts the wide path to UTF-8 and uses the narrow overload.
    return GetDriveBytesPerSector(vmplat::WideToUtf8(path), bytesPerSector);
}
