// The base of the application object: the framework's application plus the
// program's logging. Logging is off unless the command line holds the switch
// "log" ("/log" or "-log", any case), optionally followed by a level ("2"
// logs more categories). The log settings go into the runtime library's
// process profile at every start; the logger writes into
// "VaultionMobileData/Logs/" beside the executable.
#pragma once

#include "VaultionproMobile/framework/VmCommandLineInfo.h"
#include "VaultionproMobile/framework/VmWinApp.h"
#include "platform/WinTypes.h"

#include <string>

class CPvVpMobileAppBase : public CVmWinApp {
public:
    // The command line with the program's switch.
    class CCmdLineInfo : public CVmCommandLineInfo {
    public:
        void ParseParam(const char* param, bool isSwitch, bool isLast) override;
        // 0 when logging was not asked for, else 1 or 2.
        int GetLogLevel() const { return m_logLevel; }

    private:
        bool m_expectLevel = false;
        int m_logLevel = 0;
    };

    CPvVpMobileAppBase();
    ~CPvVpMobileAppBase() override;

    // The profile's log keys: "debuglogdir", "debuglogfilename", "LogDir",
    // "LogName" and "LogFullPath".
    static void SetLogSettings();
    // Creates the log folder and starts the logger with the profile's
    // settings; 0, or the failure's code (the logger then stays off).
    HRESULT StartLogging();
    // Stops a logger that StartLogging started.
    void StopLogging();
    bool IsLoggingStarted() const { return m_loggingStarted; }

private:
    // Switches the categories on and off as "LogCategoryFlags" or "LogLevel"
    // ask, and logs the choice.
    static void ChooseLogCategories();

    bool m_loggingStarted = false;
};

// The folder of the program's own file with a final "/"; empty when it cannot
// be found.
std::string VmGetExecutableFolder();
// The name of the program's own file; empty when it cannot be found.
std::string VmGetExecutableName();
// Tests put the executable's folder where they want it; empty restores it.
void VmSetExecutableFolderForTest(const std::string& folder);
