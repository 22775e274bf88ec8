// Selects the key set of one owner SID for CPvVpmRepository::FindKeySet.
#pragma once

#include <string>

class CPvVpmRepositoryKeySet;

class CPvVpmRepositoryKeysetSelectorBySid {
public:
    explicit CPvVpmRepositoryKeysetSelectorBySid(const std::string& sid) : m_sid(sid) {}

    // The owner SID equals the selector's as NUL-terminated texts, byte by
    // byte: case matters, and nothing after an embedded NUL counts.
    bool Match(const CPvVpmRepositoryKeySet* keySet) const;

private:
    std::string m_sid;
};
