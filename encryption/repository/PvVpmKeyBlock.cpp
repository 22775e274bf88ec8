/*
 * Holds a key block's encrypted key list and its wrapped Deks, and moves them to and from the
 * children of a "KB" element: WriteXml puts "Keys" before "Deks", and ReadXml drops the old Deks
 * only after "Keys" has been read.
 */
#include "encryption/repository/PvVpmKeyBlock.h"

#include "ZiVir/rtl/xml/GoXmlIterator.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "encryption/base/VmHResult.h"

#include <new>

void CPvVpmKeyBlock::Clear()
{
    // Swapping with an empty vector frees the storage, which clear() would keep.
    std::vector<CVmByteBuffer>().swap(m_deks);
    m_keys.SetSize(0);
}

void CPvVpmKeyBlock::AddDek(const BYTE* data, WORD length)
{
    try {
        CVmByteBuffer dek(data, length);
        // A buffer that did not take all `length` bytes is dropped, so a Dek is either whole or
        // absent.
        if (dek.GetSize() != length) {
            return;
        }
        m_deks.push_back(std::move(dek));
    } catch (const std::bad_alloc&) {
        // Nothing appended.
    }
}

HRESULT CPvVpmKeyBlock::ReadXml(CGoXmlTag* element)
{
    CGoXmlTag* keys = element ? element->FindChild("Keys") : nullptr;
    if (keys == nullptr || FAILED(m_keys.ReadXml(keys))) {
        return VM_E_XML_VALUE;
    }
    std::vector<CVmByteBuffer>().swap(m_deks);
    CGoXmlIterator it;
    for (CGoXmlTag* child = GoXmlFirstChild(element, "Deks", nullptr, it); child; child = GoXmlNextChild(it)) {
        CVmByteBuffer dek;
        if (FAILED(dek.ReadXml(child))) {
            return VM_E_XML_VALUE;
        }
        m_deks.push_back(std::move(dek));
    }
    return S_OK;
}

HRESULT CPvVpmKeyBlock::WriteXml(CGoXmlTag* element) const
{
    CGoXmlTag* keys = element ? element->AddChild("Keys") : nullptr;
    if (keys == nullptr || FAILED(m_keys.WriteXml(keys))) {
        return VM_E_XML_VALUE;
    }
    CGoXmlTag* deks = element->AddChild("Deks");
    if (deks == nullptr) {
        return VM_E_XML_VALUE;
    }
    for (const CVmByteBuffer& dek : m_deks) {
        CGoXmlTag* item = deks->AddChild("Dek");
        if (item == nullptr || FAILED(dek.WriteXml(item))) {
            return VM_E_XML_VALUE;
        }
    }
    return S_OK;
}
