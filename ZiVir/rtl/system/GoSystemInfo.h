// Questions about the running system: which Windows it counts as, the
// processor architecture, the computer's name, the thread's locale and
// user-interface language, and the sector size of a drive.
//
// On this platform the program counts itself as running on Windows 7 with
// service pack 1 (6.1.7601), a workstation: every version test then takes the
// branch of current Windows (AES-256 provider, plain-text key blobs).
#pragma once

#include "platform/WinTypes.h"

#include <string>

// The system's extended version record.
struct GoOsVersionInfo {
    DWORD majorVersion = 0;
    DWORD minorVersion = 0;
    DWORD buildNumber = 0;
    DWORD platformId = 0;     // 2: the NT family
    std::wstring csdVersion;  // "Service Pack 1"
    WORD servicePackMajor = 0;
    WORD servicePackMinor = 0;
    WORD suiteMask = 0;
    BYTE productType = 0;  // 1: workstation
};

// Fills the version record of the system the program counts as running on.
void GoGetOsVersionInfo(GoOsVersionInfo& info);

// The native processor: the machine's architecture, page size and number of
// processors. The record is zeroed first.
void QueryNativeSystemInfo(SYSTEM_INFO* info);
// TRUE when a 32-bit build of the program runs on a 64-bit kernel.
BOOL IsWow64();
// True for a 64-bit x86 or Itanium processor.
bool Is64BitWindows();

BOOL IsWindowsXPSP2OrGreater();
BOOL IsWindows2000SP4OrGreater();
BOOL IsWindowsVistaOrGreater();
BOOL IsWindows7OrGreater();
bool IsWindowsXP();
bool IsWindowsVista();
// Windows Vista or later, decided once while the static objects are built.
const bool& GetVistaOrGreaterFlag();

// There are no address-change notifications to cancel on this platform:
// FALSE with the last error ERROR_NOT_SUPPORTED.
BOOL CancelIpChangeNotification(void* overlapped);

// The computer's host name.
std::string GoGetComputerName();

// Russian (primary 0x19) -> 0x423, the id under which the program keeps its
// Russian texts; Chinese (4) -> 0x804; any other id plus 0x400.
LANGID MapUiLanguageId(LANGID language);
// Sets the calling thread's locale (German with the phone-book sort) and
// user-interface language from the mapped id; returns the language set.
LANGID SetThreadUiLanguage(LANGID language);
// The calling thread's locale and user-interface language; English (United
// States, 0x409) until SetThreadUiLanguage runs on the thread.
LCID GoGetThreadLocale();
LANGID GoGetThreadUiLanguage();

// The sector size of the device that holds the path; the Win32 error as an
// HRESULT (output left alone) when the path's volume cannot be found.
HRESULT GetDriveBytesPerSector(const std::string& path, DWORD* bytesPerSector);
HRESULT GetDriveBytesPerSector(const std::wstring& path, DWORD* bytesPerSector);
