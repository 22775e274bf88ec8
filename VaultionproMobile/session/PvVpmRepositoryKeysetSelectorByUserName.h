// Selects the key set of one user name for CPvVpmRepository::FindKeySet: the
// key-set dialog's way from the name the user picked to the key set.
#pragma once

#include <string>

class CPvVpmRepositoryKeySet;

class CPvVpmRepositoryKeysetSelectorByUserName {
public:
    explicit CPvVpmRepositoryKeysetSelectorByUserName(const std::wstring& userName) : m_userName(userName) {}

    // The key set's name equals the selector's as NUL-terminated wide texts,
    // code unit by code unit: case matters, nothing after a NUL counts.
    bool Match(const CPvVpmRepositoryKeySet* keySet) const;

private:
    std::wstring m_userName;
};
