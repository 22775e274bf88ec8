// An XML container of key transport entries: a section element named after
// the container, whose children are the entries, each an element "Key".
// Writing takes only the 1024-bit entries, the ones the first version knew.
#pragma once

#include "encryption/keytransport/PvVpKeyTransportEntry.h"

#include <string>

class CGoXmlTag;

class CPvVpKeyTransportContainerV0 {
public:
    explicit CPvVpKeyTransportContainerV0(const char* sectionName);
    // Keeps deep copies of the entries.
    CPvVpKeyTransportContainerV0(const char* sectionName, const CPvVpKeyTransportEntries& entries);
    virtual ~CPvVpKeyTransportContainerV0() = default;
    CPvVpKeyTransportContainerV0(const CPvVpKeyTransportContainerV0&) = delete;
    CPvVpKeyTransportContainerV0& operator=(const CPvVpKeyTransportContainerV0&) = delete;

    // Replaces the entries by the section's; VM_E_KEY_TRANSPORT when they
    // cannot be read. A missing section reads as no entries.
    virtual HRESULT ReadXml(CGoXmlTag* element);
    // Writes the 1024-bit entries, in list order; VM_E_XML_VALUE on failure.
    virtual HRESULT WriteXml(CGoXmlTag* element) const;

    const CPvVpKeyTransportEntries& GetEntries() const { return m_entries; }
    CPvVpKeyTransportEntries& GetEntries() { return m_entries; }
    const std::string& GetSectionName() const { return m_sectionName; }

protected:
    CPvVpKeyTransportEntries m_entries{true};
    std::string m_sectionName;
};
