/*
 * Extends the V0 container with a second section for every entry whose Length is not 1024, read
 * and written after the first section, so the first section keeps the form the older reader
 * expects.
 */
#include "encryption/keytransport/PvVpKeyTransportContainerV1.h"

#include "encryption/base/VmHResult.h"
#include "encryption/keytransport/KeyTransportEntriesXml.h"

namespace {

constexpr const char* kSecondItemName = "K";

}  // namespace

HRESULT CPvVpKeyTransportContainerV1::ReadXml(CGoXmlTag* element)
{
    if (const HRESULT hr = CPvVpKeyTransportContainerV0::ReadXml(element); FAILED(hr)) return hr;
    CPvVpKeyTransportEntries more(true);
    // A missing or unreadable second section is not an error, and S_OK is still returned; whatever
    // `more` read is deleted with it, as an owning list.
    if (ReadKeyTransportEntries(element, kSecondSectionName, kSecondItemName, more)) {
        m_entries.insert(m_entries.end(), more.begin(), more.end());
        // Emptying `more` keeps its owning destructor from deleting the entries that m_entries now
        // holds.
        more.clear();  // the entries moved into our own list
    }
    return S_OK;
}

HRESULT CPvVpKeyTransportContainerV1::WriteXml(CGoXmlTag* element) const
{
    // A failed first section returns here, so the second section is never written alone.
    if (const HRESULT hr = CPvVpKeyTransportContainerV0::WriteXml(element); FAILED(hr)) return hr;
    std::vector<CPvVpKeyTransportEntry*> later;
    for (CPvVpKeyTransportEntry* entry : m_entries) {
        if (entry != nullptr && entry->GetLength() != CPvVpKeyTransportEntry::kDefaultLength) later.push_back(entry);
    }
    return WriteKeyTransportEntries(element, kSecondSectionName, kSecondItemName, later) ? S_OK : VM_E_XML_VALUE;
}
