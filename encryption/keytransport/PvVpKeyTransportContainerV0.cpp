/*
 * Reads and writes one XML section of key transport entries whose child elements are all named
 * "Key", using the shared helpers ReadKeyTransportEntries and WriteKeyTransportEntries. The
 * constructors fix the section name, and an owning list holds the entries that reading yields.
 */
#include "encryption/keytransport/PvVpKeyTransportContainerV0.h"

#include "encryption/base/VmHResult.h"
#include "encryption/keytransport/KeyTransportEntriesXml.h"

namespace {

constexpr const char* kItemName = "Key";

}  // namespace

// A null name becomes the empty string, so a later c_str() never yields null.
CPvVpKeyTransportContainerV0::CPvVpKeyTransportContainerV0(const char* sectionName)
    : m_sectionName(sectionName ? sectionName : "")
{}

CPvVpKeyTransportContainerV0::CPvVpKeyTransportContainerV0(const char* sectionName,
                                                           const CPvVpKeyTransportEntries& entries)
    : CPvVpKeyTransportContainerV0(sectionName)
{
    // Always copies: sharing the entries of a list that does not own them
    // would leave two owners, or none, for each of them.
    m_entries.reserve(entries.size());
    for (const CPvVpKeyTransportEntry* entry : entries) {
        // Null slots are dropped, so the copy can hold fewer entries than the source.
        if (entry != nullptr) m_entries.Add(new CPvVpKeyTransportEntry(*entry));
    }
}

HRESULT CPvVpKeyTransportContainerV0::ReadXml(CGoXmlTag* element)
{
    // Any failure of the helper becomes VM_E_KEY_TRANSPORT; the helper's own reason is not passed
    // on.
    return ReadKeyTransportEntries(element, m_sectionName.c_str(), kItemName, m_entries) ? S_OK : VM_E_KEY_TRANSPORT;
}

HRESULT CPvVpKeyTransportContainerV0::WriteXml(CGoXmlTag* element) const
{
    // This vector only borrows m_entries' pointers for the write and deletes nothing.
    std::vector<CPvVpKeyTransportEntry*> firstVersion;
    for (CPvVpKeyTransportEntry* entry : m_entries) {
        // Example: entries of Length 1024, 2048 and 1024 put the first and the third here, and the
        // 2048-bit one is left out of this section.
        if (entry != nullptr && entry->GetLength() == CPvVpKeyTransportEntry::kDefaultLength)
            firstVersion.push_back(entry);
    }
    return WriteKeyTransportEntries(element, m_sectionName.c_str(), kItemName, firstVersion) ? S_OK : VM_E_XML_VALUE;
}
