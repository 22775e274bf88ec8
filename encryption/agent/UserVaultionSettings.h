// The current user's encryption settings as the agent's encryption service
// reports them: per suite product whether it is active and which types it
// allows, and the flag HddControl. Start-up refuses to run when product 1
// ("VP") or product 3 ("FE") is active.
//
// XML form: "HddControl" bool; "ProductSettings" with one "PS" per product
// (ascending id when written), each holding "P" (the id) and "S" (the
// product's settings).
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "encryption/agent/ProductVaultionSettings.h"
#include "platform/WinTypes.h"

#include <map>

// The suite products this program asks about.
constexpr int kProductVp = 1;
constexpr int kProductFe = 3;

class UserVaultionSettings {
public:
    // The default entry allows only the plain type, so a product the agent
    // does not name allows nothing else.
    UserVaultionSettings() : m_defaultSettings(false, VAULTION_TYPE_NONE, 1) {}
    // Copies the products and HddControl; the copy's default entry starts at
    // (false, 0, 0).
    UserVaultionSettings(const UserVaultionSettings& source);
    // Copies the products and HddControl; the target keeps its default entry.
    UserVaultionSettings& operator=(const UserVaultionSettings& source);

    // 0, or VM_E_XML_VALUE with the record unchanged.
    HRESULT ReadXml(CGoXmlTag* element);
    HRESULT WriteXml(CGoXmlTag* element) const;

    // The product's entry, or the default entry when the record holds none.
    const ProductVaultionSettings& GetProductSettings(int productId) const;
    // The product's entry, added as a copy of the default entry when missing.
    ProductVaultionSettings& GetOrAddProductSettings(int productId);

    bool GetHddControl() const { return m_hddControl; }
    void SetHddControl(bool hddControl) { m_hddControl = hddControl; }
    bool IsAnyProductActive() const;

private:
    ProductVaultionSettings m_defaultSettings;
    std::map<int, ProductVaultionSettings> m_productSettings;
    bool m_hddControl = false;
};
