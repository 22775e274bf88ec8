// The user's access to many files at once, as the close-time scans ask it:
// one thread per usable core, each with its own copy of the manager's state
// query. Files the query leaves to the manager, and every file where the
// manager offers no query, are read by the manager on the calling thread
// afterwards, so call it where the manager may be used.
#pragma once

#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

#include <string>
#include <vector>

class CPvMobileVaultionManager;

// The access to each path, in the order given (0 where it cannot be read);
// with `codes`, the result of each read as well (E_FAIL for every path
// without a manager).
std::vector<VaultionType> VmReadAccessInParallel(CPvMobileVaultionManager* manager,
                                                 const std::vector<std::string>& paths,
                                                 std::vector<HRESULT>* codes = nullptr);

// The cores this process may run on (a machine's share under taskset or a
// container's CPU set), at least one.
unsigned VmUsableCores();
