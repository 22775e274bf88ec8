/*
 * Reads and writes one product's three settings as child values of an XML element.
 */
#include "encryption/agent/ProductVaultionSettings.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"

HRESULT ProductVaultionSettings::ReadXml(CGoXmlTag* element)
{
    bool active = false;
    int allowedCts = 0;
    int ct = 0;
    if (!GoXmlReadBool(element, "Active", &active, false) || !GoXmlReadInt(element, "AllowedCts", &allowedCts, 0) ||
        !GoXmlReadInt(element, "Ct", &ct, 0)) {
        return VM_E_XML_VALUE;
    }
    m_active = active;
    m_allowedCts = static_cast<VaultionType>(allowedCts);
    m_ct = static_cast<DWORD>(ct);
    return S_OK;
}

// Stops at the first value that cannot be written; values written before it remain in the element.
HRESULT ProductVaultionSettings::WriteXml(CGoXmlTag* element) const
{
    if (!GoXmlWriteBool(element, "Active", m_active) ||
        !GoXmlWriteInt(element, "AllowedCts", static_cast<int>(m_allowedCts)) ||
        !GoXmlWriteInt(element, "Ct", static_cast<int>(m_ct))) {
        return VM_E_XML_VALUE;
    }
    return S_OK;
}
