// The framework's reading of the command line: each parameter is handed to a
// hook that a program can replace; a parameter that starts with "/" or "-" is
// a switch (given without that character). The framework itself knows no
// switches; its first plain parameter names a document to open.
#pragma once

#include <string>
#include <vector>

class CVmCommandLineInfo {
public:
    enum ShellCommand { FileNew, FileOpen };

    CVmCommandLineInfo() = default;
    virtual ~CVmCommandLineInfo() = default;
    CVmCommandLineInfo(const CVmCommandLineInfo&) = delete;
    CVmCommandLineInfo& operator=(const CVmCommandLineInfo&) = delete;

    // One parameter (UTF-8; a switch without its leading character).
    virtual void ParseParam(const char* param, bool isSwitch, bool isLast);

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
};

// Hands the parameters after the program's name to the hook, in order.
void VmParseCommandLine(const std::vector<std::string>& arguments, CVmCommandLineInfo& info);
