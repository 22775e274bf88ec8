/*
 * Asks the manager for a path's vaultion state and access and returns only the access, or 0 when
 * there is no manager or the manager leaves the access unset.
 */
#include "VaultionproMobile/VmAccessQuery.h"

#include "encryption/PvMobileVaultionManager.h"

VaultionType VmReadAccess(CPvMobileVaultionManager* manager, const std::wstring& path)
{
    VaultionType state = 0;
    VaultionType access = 0;
    if (manager) manager->GetFileVaultionState(path, state, access);
    return access;
}
