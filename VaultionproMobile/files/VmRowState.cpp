#include "VaultionproMobile/files/VmRowState.h"

#include "encryption/manager/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

VmRowState VmReadRowState(CPvMobileVaultionManager* manager, const std::string& path, bool withTitle)
{
    VmRowState row;
    row.path = path;
    if (manager == nullptr || path.empty()) return row;
    const std::wstring wide = vmplat::Utf8ToWide(path);
    row.code = manager->GetFileVaultionState(wide, row.fileState, row.userAccess);
    if (withTitle) {
        BOOL sameTitle = FALSE;
        manager->GetPasswordTitle(wide, row.title, &sameTitle);
        row.hasTitle = true;
    }
    return row;
}
