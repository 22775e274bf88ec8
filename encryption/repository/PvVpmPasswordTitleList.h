// The password titles of one key set, in order. Stored inside the key set's
// "PT" element as "PasswordTitle" with one "Pair" ("Title", "Size", "Data")
// per title.
#pragma once

#include "encryption/repository/PvVpmPasswordTitle.h"

#include <vector>

class CGoXmlTag;

class CPvVpmPasswordTitleList {
public:
    void Clear() { m_items.clear(); }
    void Add(const std::wstring& title, const CVmKeyId& keyId) { m_items.emplace_back(title, keyId); }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    const std::vector<CPvVpmPasswordTitle>& GetItems() const { return m_items; }

    // Appends one title per child of "PasswordTitle", whatever its name.
    // Missing or unreadable members leave an empty title or key id; the
    // result is always 0.
    HRESULT ReadXml(CGoXmlTag* element);
    // "PasswordTitle", also when the list is empty; 0, or VM_E_XML_VALUE when
    // an element cannot be added.
    HRESULT WriteXml(CGoXmlTag* element) const;

private:
    std::vector<CPvVpmPasswordTitle> m_items;
};
