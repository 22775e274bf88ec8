/*
 * Sets up and runs the program's logging. The executable's folder decides where the log and the
 * debug log go, the command line can ask for level 1 or 2, and profile values choose the logged
 * categories. SetLogSettings writes the paths into the profile, and StartLogging reads them back,
 * makes the log folder, starts the logger and registers the program's two categories. The folder
 * lookup can be overridden for tests.
 */
#include "VaultionproMobile/session/PvVpMobileAppBase.h"

#include "VaultionproMobile/system/AppStartInfo.h"
#include "VaultionproMobile/system/VmSignalLog.h"
#include "ZiVir/rtl/crash/GoCrashReport.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/settings/GoLogCleanUpProfile.h"
#include "ZiVir/rtl/settings/GoProfile.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "platform/OpenRegularFile.h"
#include "platform/ProgramFile.h"

#include <strings.h>

namespace {

constexpr char kLogBaseName[] = "VaultionMobile";
constexpr char kLogSubFolder[] = "VaultionMobileData/Logs/";

// The program's categories besides the logger's own five.
constexpr int kCategoryVaultionPro = 17;
constexpr int kCategoryGui = 22;

struct CategoryBit {
    int category;
    DWORD bit;
};
// Each category is enabled exactly when its bit is set in the chosen flags.
constexpr CategoryBit kCategoryBits[] = {
    {GoLogCategoryGeneral, 0x1}, {GoLogCategoryXml, 0x2},    {GoLogCategoryXmlRpc, 0x4},
    {GoLogCategoryWinsock, 0x8}, {GoLogCategoryDebug, 0x10}, {kCategoryVaultionPro, 0x1000},
    {kCategoryGui, 0x20000},
};
// Level 2 sets every bit above except Debug (0x10): 0x1|0x2|0x4|0x8|0x1000|0x20000.
constexpr DWORD kLevel2CategoryFlags = 0x2100F;

std::string g_testExecutableFolder;

}  // namespace

std::string VmGetExecutableFolder()
{
    // A test folder wins when it is set, and an empty program folder stays empty rather than
    // becoming "/".
    if (!g_testExecutableFolder.empty()) return g_testExecutableFolder;
    std::string folder = vmplat::GetProgramFolder();
    if (folder.empty()) return folder;
    if (folder.back() != '/') folder += '/';
    return folder;
}

std::string VmGetExecutableName()
{
    const std::string& file = vmplat::GetProgramFile();
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so a bare name comes back
    // whole.
    return file.substr(file.find_last_of('/') + 1);
}

void VmSetExecutableFolderForTest(const std::string& folder) { g_testExecutableFolder = folder; }

void CPvVpMobileAppBase::CCmdLineInfo::ParseParam(const char* param, bool isSwitch, bool isLast)
{
    if (isSwitch) {
        // Only "log" itself touches the wait for a level: "/log /x 2" still
        // gives level 2, and "/log /x" alone leaves logging off.
        if (strcasecmp(param, "log") == 0) {
            // A trailing "/log" means level 1; otherwise the next plain parameter is taken as the
            // level.
            if (isLast) {
                m_logLevel = 1;
            } else {
                m_expectLevel = true;
            }
            return;
        }
        CVmCommandLineInfo::ParseParam(param, isSwitch, isLast);
        return;
    }
    if (m_expectLevel) {
        // Only the first character matters: "2" and "20" give level 2, while "3" or "x" give level
        // 1.
        m_logLevel = param[0] == '2' ? 2 : 1;
        m_expectLevel = false;
        return;
    }
    CVmCommandLineInfo::ParseParam(param, isSwitch, isLast);
}

CPvVpMobileAppBase::CPvVpMobileAppBase() = default;

CPvVpMobileAppBase::~CPvVpMobileAppBase() = default;

void CPvVpMobileAppBase::SetLogSettings()
{
    const std::string folder = VmGetExecutableFolder();
    const std::string logFolder = folder + kLogSubFolder;
    GoProfileWriteString("", "debuglogdir", folder.c_str());
    GoProfileWriteString("", "debuglogfilename", (std::string(kLogBaseName) + "_Debug.log").c_str());
    GoProfileWriteString("", "LogDir", logFolder.c_str());
    GoProfileWriteString("", "LogName", kLogBaseName);
    GoProfileWriteString("", "LogFullPath", (logFolder + kLogBaseName + ".log").c_str());
}

HRESULT CPvVpMobileAppBase::StartLogging()
{
    HRESULT result = VM_E_FAIL;
    std::string logFolder;
    GoProfileReadString("", "LogDir", logFolder, "");
    // The device may hold anything at the folder's names: the folder is made
    // and reached without following a link, or logging finds no file there.
    vmplat::UniqueFd reached;
    // When the folder cannot be made or reached, the debug log keeps the executable's folder that
    // SetLogSettings wrote.
    if (!logFolder.empty() && vmplat::OpenFolderWithoutLinks(logFolder, true, 0777, reached) == ERROR_SUCCESS) {
        GoProfileWriteString("", "debuglogdir", logFolder.c_str());
    }
    // A fatal report from here on lands in the log folder.
    GoPrepareCrashReport();

    std::string logPath;
    result = GoProfileReadString("", "LogFullPath", logPath, "");
    if (FAILED(result)) return result;
    result = GoInitLogger(logPath.c_str(), TRUE, TRUE, &WriteLogFileHeader, GoLogOutputFile, GoReadLogCleanUpFolders());
    if (FAILED(result)) return result;

    GoSetLogPrefixCallback(&EmptyLogPrefix);
    CGoLoggerPtr log = GoGetLogger();
    if (!log) return E_FAIL;
    log->RegisterCategory(kCategoryVaultionPro, "VAULTIONPRO", false);
    log->RegisterCategory(kCategoryGui, "GUI", false);
    log->SetLimits(0, 0);
    ChooseLogCategories();
    m_loggingStarted = true;
    return S_OK;
}

void CPvVpMobileAppBase::ChooseLogCategories()
{
    CGoLoggerPtr log = GoGetLogger();
    if (!log) return;
    int categoryFlags = 0;
    GoProfileReadInt("", "LogCategoryFlags", &categoryFlags, 0);
    int level = 1;
    DWORD flags = static_cast<DWORD>(categoryFlags);
    // A non-zero LogCategoryFlags overrides LogLevel. With flags 0 and LogLevel 2 the flags become
    // 0x2100F, and any other level gives only General (0x1).
    if (flags == 0) {
        GoProfileReadInt("", "LogLevel", &level, 1);
        flags = level == 2 ? kLevel2CategoryFlags : 1;
    }
    // General is switched on first, and the loop below sets it again from bit 0x1, so flags
    // without 0x1 leave it off.
    log->SetCategoryEnabled(GoLogCategoryGeneral, true);
    VmLogMessage("Logged category flags 0x", VmHex(flags), " (LogCategoryFlags=0x", VmHex(categoryFlags),
                 ", LogLevel=", level, ")");
    for (const CategoryBit& entry : kCategoryBits) log->SetCategoryEnabled(entry.category, (flags & entry.bit) != 0);
}

void CPvVpMobileAppBase::StopLogging()
{
    // Calling this twice, or without a successful StartLogging, does nothing.
    if (!m_loggingStarted) return;
    VmCloseSignalLog();
    GoShutdownLogger();
    m_loggingStarted = false;
}
