// The folders the suite's programs keep their data in: below the machine's
// common application-data folder ("/var/lib", the machine's shared state,
// writable by root only) in "Quillmere/<program>/", with fallbacks beside
// the executable, in the temporary folder and finally the file system's
// root. Folders are UTF-8 paths ending with "/"; every folder a rule names
// is created with its missing parents.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// The company folder below the common application-data folder.
inline constexpr const char* kPvCompanyFolderName = "Quillmere";

// The common application-data folder, without a final separator. E_FAIL when
// it is unknown (empty).
HRESULT PvGetCommonAppDataFolder(std::string& out);

// Creates the folder with its missing parents: 0, or the Win32 error. A
// folder that exists already is a success; a file in its place is not.
DWORD PvCreateFolder(const std::string& path);

// <common>/Quillmere/<name>/ and, with a sub-name, <subName>/ below that;
// created. A failing folder lookup gives its code without touching out; a
// failing creation HRESULT_FROM_WIN32 of its error.
HRESULT PvGetCommonDataFolder(const char* name, const char* subName, std::string& out);

// Always delivers a folder: the executable's folder (with the sub-name
// appended), else <temp>/Quillmere/<name>/[<subName>/], each created, else
// "/".
void PvGetModuleDataFolder(const char* name, const char* subName, std::string& out);

// PvGetCommonDataFolder(name, subName), else PvGetModuleDataFolder of the
// fallback's name and sub-name.
std::string PvGetDataFolder(const char* name, const char* subName, const char* fallbackName,
                            const char* fallbackSubName);
inline std::string PvGetDataFolder(const char* name, const char* subName)
{
    return PvGetDataFolder(name, subName, name, subName);
}

// Puts the common application-data folder and the executable's folder
// elsewhere (tests); empty texts restore the real ones.
void PvSetDataFolderRootsForTest(const std::string& commonAppData, const std::string& executableFolder);
