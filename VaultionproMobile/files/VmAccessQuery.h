// The one question the close-time scans and the folder walks ask of a file:
// what access the user has to it (VAULTION_TYPE_NONE for a plain file, 0
// when the state cannot be read). The holders are given the query instead of
// finding a manager, so that the same walk can run on the manager or on a
// query that many threads may share.
#pragma once

#include "encryption/base/VaultionType.h"

#include <functional>
#include <string>

class CPvMobileVaultionManager;

using VmAccessQuery = std::function<VaultionType(const std::string& path)>;

// The manager's state query; 0 for every file when there is no manager.
VaultionType VmReadAccess(CPvMobileVaultionManager* manager, const std::string& path);
