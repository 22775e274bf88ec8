/*
 * The default hook ignores switches and keeps only the first plain parameter as the file to open.
 * VmParseCommandLine decides for each argument after the program's name whether it is a switch,
 * and strips the switch character before handing it on.
 */
#include "VaultionproMobile/framework/VmCommandLineInfo.h"

void CVmCommandLineInfo::ParseParam(const char* param, bool isSwitch, bool)
{
    if (isSwitch || !m_strFileName.empty()) return;
    m_strFileName = param;
    m_nShellCommand = FileOpen;
}

void VmParseCommandLine(const std::vector<std::string>& arguments, CVmCommandLineInfo& info)
{
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool isSwitch = !argument.empty() && (argument[0] == '/' || argument[0] == '-');
        const bool isLast = i + 1 == arguments.size();
        info.ParseParam(isSwitch ? argument.c_str() + 1 : argument.c_str(), isSwitch, isLast);
    }
}
