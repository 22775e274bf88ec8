/*
 * Turns the manager's state query on a UTF-8 path into just the access it reports.
 */
#include "VaultionproMobile/files/VmAccessQuery.h"

#include "encryption/manager/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

VaultionType VmReadAccess(CPvMobileVaultionManager* manager, const std::string& path)
{
    // Both outputs start at 0, so with no manager the answer is 0.
    VaultionType state = 0;
    VaultionType access = 0;
    if (manager) manager->GetFileVaultionState(vmplat::Utf8ToWide(path), state, access);
    return access;
}
