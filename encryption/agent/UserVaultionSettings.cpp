/*
 * Holds the user's per-product settings in an id-ordered map with HddControl, and converts them to
 * and from XML.
 */
#include "encryption/agent/UserVaultionSettings.h"

#include "ZiVir/rtl/xml/GoXmlIterator.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"

#include <algorithm>

UserVaultionSettings::UserVaultionSettings(const UserVaultionSettings& source)
    : m_productSettings(source.m_productSettings), m_hddControl(source.m_hddControl)
{}

UserVaultionSettings& UserVaultionSettings::operator=(const UserVaultionSettings& source)
{
    m_productSettings = source.m_productSettings;
    m_hddControl = source.m_hddControl;
    return *this;
}

HRESULT UserVaultionSettings::ReadXml(CGoXmlTag* element)
{
    bool hddControl = false;
    if (!GoXmlReadBool(element, "HddControl", &hddControl, false)) {
        return VM_E_XML_VALUE;
    }
    // Every child of the list is a product entry whatever its name; a
    // repeated id overwrites the earlier entry.
    std::map<int, ProductVaultionSettings> products;
    CGoXmlIterator it;
    for (CGoXmlTag* item = GoXmlFirstChild(element, "ProductSettings", nullptr, it); item; item = GoXmlNextChild(it)) {
        int productId = 0;
        if (!GoXmlReadInt(item, "P", &productId, 0)) {
            return VM_E_XML_VALUE;
        }
        CGoXmlTag* settings = item->FindChild("S");
        if (settings == nullptr || FAILED(products[productId].ReadXml(settings))) {
            return VM_E_XML_VALUE;
        }
    }
    m_hddControl = hddControl;
    m_productSettings = std::move(products);
    return S_OK;
}

HRESULT UserVaultionSettings::WriteXml(CGoXmlTag* element) const
{
    CGoXmlTag* list = nullptr;
    if (element == nullptr || !GoXmlWriteBool(element, "HddControl", m_hddControl) ||
        element->AddChild("ProductSettings", &list) == nullptr) {
        return VM_E_XML_VALUE;
    }
    // An item whose id cannot be written is skipped and product write results go unchecked, so
    // S_OK follows once the list exists.
    for (const auto& [productId, settings] : m_productSettings) {
        CGoXmlTag* item = list->AddChild("PS");
        if (item == nullptr || !GoXmlWriteInt(item, "P", productId)) {
            continue;
        }
        if (CGoXmlTag* settingsTag = item->AddChild("S")) {
            settings.WriteXml(settingsTag);
        }
    }
    return S_OK;
}

const ProductVaultionSettings& UserVaultionSettings::GetProductSettings(int productId) const
{
    const auto found = m_productSettings.find(productId);
    return found != m_productSettings.end() ? found->second : m_defaultSettings;
}

ProductVaultionSettings& UserVaultionSettings::GetOrAddProductSettings(int productId)
{
    return m_productSettings.try_emplace(productId, m_defaultSettings).first->second;
}

bool UserVaultionSettings::IsAnyProductActive() const
{
    // Only stored entries count; an empty map gives false.
    return std::any_of(m_productSettings.begin(), m_productSettings.end(),
                       [](const auto& entry) { return entry.second.IsActive(); });
}
