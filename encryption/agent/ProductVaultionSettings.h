// The agent's encryption settings of one suite product: whether it is active,
// the encryption types it allows and one further type value that this
// program only carries.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

class ProductVaultionSettings {
public:
    ProductVaultionSettings() = default;
    ProductVaultionSettings(bool active, VaultionType allowedCts, DWORD ct)
        : m_active(active), m_allowedCts(allowedCts), m_ct(ct)
    {}

    bool IsActive() const { return m_active; }
    VaultionType GetAllowedCts() const { return m_allowedCts; }
    DWORD GetCt() const { return m_ct; }

    // "Active", "AllowedCts" and "Ct" among the element's children. Reading
    // needs all three; otherwise VM_E_XML_VALUE and nothing changes.
    HRESULT ReadXml(CGoXmlTag* element);
    HRESULT WriteXml(CGoXmlTag* element) const;

private:
    bool m_active = false;
    VaultionType m_allowedCts = 0;
    DWORD m_ct = 0;
};
