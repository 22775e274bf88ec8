/*
 * Compares an owner SID with the selector's SID, treating a null key set as no match.
 */
#include "encryption/repository/PvVpmRepositoryKeysetSelectorBySid.h"

#include "encryption/repository/PvVpmRepositoryKeySet.h"

#include <cstring>

bool CPvVpmRepositoryKeysetSelectorBySid::Match(const CPvVpmRepositoryKeySet* keySet) const
{
    return keySet != nullptr && std::strcmp(keySet->GetOwnerSid().c_str(), m_sid.c_str()) == 0;
}
