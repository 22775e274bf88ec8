/*
 * Resolves data folders through a chain of fallbacks: the common application-data folder, then the
 * executable's folder, then the temporary folder, then "/". Tests can override both roots through
 * a pair guarded by a mutex. Each lookup copies the pair under the lock and then works on its
 * copy, so an override made during a lookup cannot mix old and new roots. PvCreateFolder is the
 * shared step that every rule uses to create a folder and check it.
 */
#include "common/PvDataFolders.h"

#include "ZiVir/rtl/crash/GoDebugLogPath.h"
#include "ZiVir/rtl/file/PathNames.h"
#include "platform/GoStdMutex.h"
#include "platform/GoThreadSafety.h"
#include "platform/ProgramFile.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <filesystem>
#include <system_error>

namespace fs = std::filesystem;

namespace {

struct FolderRoots {
    std::string commonAppData;
    std::string executableFolder;
};

CGoStdMutex g_rootsMutex;
FolderRoots g_roots GUARDED_BY(g_rootsMutex);

FolderRoots CurrentRoots()
{
    CGoScopedLock lock(g_rootsMutex);
    return g_roots;
}

std::string WithoutFinalSeparators(std::string path)
{
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// "<name>/" and "<subName>/" when a sub-name is given.
std::string ProgramPart(const char* name, const char* subName)
{
    std::string part = std::string(name != nullptr ? name : "") + '/';
    // For example, ("AV", "LOG") gives "AV/LOG/", and an empty or null sub-name adds nothing.
    if (subName != nullptr && *subName != '\0') part += std::string(subName) + '/';
    return part;
}

std::string ExecutableFolder()
{
    const std::string forced = CurrentRoots().executableFolder;
    // A test override replaces the program's real folder.
    if (!forced.empty()) return WithoutFinalSeparators(forced);
    return vmplat::GetProgramFolder();
}

}  // namespace

HRESULT PvGetCommonAppDataFolder(std::string& out)
{
    std::string folder = CurrentRoots().commonAppData;
    // The system is asked only when no test override is set.
    if (folder.empty()) folder = vmplat::WideToUtf8(GetCommonAppDataFolder());
    if (folder.empty()) return E_FAIL;
    out = WithoutFinalSeparators(folder);
    return S_OK;
}

DWORD PvCreateFolder(const std::string& path)
{
    if (path.empty()) return ERROR_PATH_NOT_FOUND;
    std::error_code ec;
    fs::create_directories(path, ec);
    std::error_code statusError;
    // Checked whatever create_directories reported, so a folder that already exists succeeds. A
    // non-folder at the path gives the creation error, or ERROR_FILE_EXISTS when creation reported
    // none.
    if (fs::is_directory(path, statusError)) return ERROR_SUCCESS;
    return ec ? vmplat::Win32ErrorFromErrno(ec.value()) : ERROR_FILE_EXISTS;
}

HRESULT PvGetCommonDataFolder(const char* name, const char* subName, std::string& out)
{
    std::string common;
    if (const HRESULT hr = PvGetCommonAppDataFolder(common); FAILED(hr)) return hr;
    // For example, a common folder "/var/lib" with ("Agent", "MSI") gives
    // "/var/lib/<company>/Agent/MSI/".
    const std::string folder = common + '/' + kPvCompanyFolderName + '/' + ProgramPart(name, subName);
    // Any nonzero error is a failure, and out keeps its old value.
    if (const DWORD error = PvCreateFolder(folder)) return HRESULT_FROM_WIN32(error);
    out = folder;
    return S_OK;
}

void PvGetModuleDataFolder(const char* name, const char* subName, std::string& out)
{
    const std::string executable = ExecutableFolder();
    if (!executable.empty()) {
        std::string folder = executable + '/';
        // The name is not used beside the executable; only the sub-name becomes a folder there.
        if (subName != nullptr && *subName != '\0') folder += std::string(subName) + '/';
        if (PvCreateFolder(folder) == ERROR_SUCCESS) {
            out = folder;
            return;
        }
    }
    const std::string temporary = GoGetTempFolder() + kPvCompanyFolderName + '/' + ProgramPart(name, subName);
    // The last resort "/" is handed out without being created or checked.
    out = PvCreateFolder(temporary) == ERROR_SUCCESS ? temporary : std::string("/");
}

std::string PvGetDataFolder(const char* name, const char* subName, const char* fallbackName,
                            const char* fallbackSubName)
{
    std::string folder;
    if (FAILED(PvGetCommonDataFolder(name, subName, folder)))
        PvGetModuleDataFolder(fallbackName, fallbackSubName, folder);
    return folder;
}

void PvSetDataFolderRootsForTest(const std::string& commonAppData, const std::string& executableFolder)
{
    CGoScopedLock lock(g_rootsMutex);
    g_roots = FolderRoots{commonAppData, executableFolder};
}
