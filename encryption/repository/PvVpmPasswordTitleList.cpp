/*
 * Moves a key set's password titles to and from a "PasswordTitle" element with one "Pair" of title
 * and key id per title; reading appends to the titles already held rather than replacing them.
 */
#include "encryption/repository/PvVpmPasswordTitleList.h"

#include "ZiVir/rtl/xml/GoXmlIterator.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"

HRESULT CPvVpmPasswordTitleList::ReadXml(CGoXmlTag* element)
{
    CGoXmlIterator it;
    for (CGoXmlTag* pair = GoXmlFirstChild(element, "PasswordTitle", nullptr, it); pair; pair = GoXmlNextChild(it)) {
        // A member that is missing or unreadable keeps its empty default.
        CPvVpmPasswordTitle& title = m_items.emplace_back();
        GoXmlReadWString(pair, "Title", title.m_title, L"");
        title.m_keyId.ReadXml(pair);
    }
    return S_OK;
}

HRESULT CPvVpmPasswordTitleList::WriteXml(CGoXmlTag* element) const
{
    CGoXmlTag* list = element ? element->AddChild("PasswordTitle") : nullptr;
    if (list == nullptr) {
        return VM_E_XML_VALUE;
    }
    for (const CPvVpmPasswordTitle& title : m_items) {
        CGoXmlTag* pair = list->AddChild("Pair");
        if (pair == nullptr || !GoXmlWriteWString(pair, "Title", title.m_title)) {
            return VM_E_XML_VALUE;
        }
        // The key id's own failure code is passed on rather than VM_E_XML_VALUE, and the Pairs
        // written before it stay in the element.
        if (const HRESULT hr = title.m_keyId.WriteXml(pair); FAILED(hr)) {
            return hr;
        }
    }
    return S_OK;
}
