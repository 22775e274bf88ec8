// A readable name for one password-derived key, known by its key id.
#pragma once

#include "encryption/base/VmKeyId.h"

#include <string>
#include <utility>

class CPvVpmPasswordTitle {
public:
    CPvVpmPasswordTitle() = default;
    CPvVpmPasswordTitle(std::wstring title, const CVmKeyId& keyId) : m_title(std::move(title)), m_keyId(keyId) {}

    const std::wstring& GetTitle() const { return m_title; }
    const CVmKeyId& GetKeyId() const { return m_keyId; }

private:
    friend class CPvVpmPasswordTitleList;

    std::wstring m_title;
    CVmKeyId m_keyId;
};
