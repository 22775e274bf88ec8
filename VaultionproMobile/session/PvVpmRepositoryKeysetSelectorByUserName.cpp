/*
 * Decides whether a key set belongs to the selector's user name by comparing the two names as
 * C-style wide strings.
 */
#include "VaultionproMobile/session/PvVpmRepositoryKeysetSelectorByUserName.h"

#include "encryption/repository/PvVpmRepositoryKeySet.h"

#include <cwchar>

bool CPvVpmRepositoryKeysetSelectorByUserName::Match(const CPvVpmRepositoryKeySet* keySet) const
{
    // A null key set matches no name.
    if (keySet == nullptr) return false;
    return std::wcscmp(keySet->GetName().c_str(), m_userName.c_str()) == 0;
}
