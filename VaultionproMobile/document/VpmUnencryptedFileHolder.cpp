#include "VaultionproMobile/document/VpmUnencryptedFileHolder.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"

#include <strings.h>

bool VmIsProgramExecutableName(const std::string& name)
{
    if (::strcasecmp(name.c_str(), "VAULTIONMOBILE.EXE") == 0) return true;
    static const std::string own = VmGetExecutableName();
    return !own.empty() && name == own;
}

bool CVpmUnencryptedFileHolder::HandleFile(const std::string& path)
{
    if (VmIsProgramExecutableName(VmFileNameOf(path))) return true;
    if (m_accessOf(path) == VAULTION_TYPE_NONE) {
        m_files.insert(path);
    } else {
        m_files.erase(path);
    }
    return true;
}

void CVpmUnencryptedFileHolder::Rename(const std::string& from, const std::string& to)
{
    VmRenameInPaths(m_files, from, to);
}
