/*
 * Reads and writes a version's "Major" and "Minor" values, either directly among an element's
 * children or inside a named child element.
 */
#include "encryption/repository/PvVpmVersion.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "encryption/base/VmHResult.h"

HRESULT CPvVpmVersion::ReadXml(CGoXmlTag* element)
{
    ULONG major = 0;
    ULONG minor = 0;
    // Both values go to locals first, so when either is missing neither member changes.
    if (!GoXmlReadULong(element, "Major", &major, 0) || !GoXmlReadULong(element, "Minor", &minor, 0)) {
        return VM_E_XML_VALUE;
    }
    m_major = major;
    m_minor = minor;
    return S_OK;
}

HRESULT CPvVpmVersion::WriteXml(CGoXmlTag* element) const
{
    if (!GoXmlWriteULong(element, "Major", m_major) || !GoXmlWriteULong(element, "Minor", m_minor)) {
        return VM_E_XML_VALUE;
    }
    return S_OK;
}

HRESULT CPvVpmVersion::ReadXmlChild(CGoXmlTag* parent, const char* name)
{
    // A null parent or a missing child gives VM_E_XML_VALUE without calling ReadXml.
    CGoXmlTag* element = parent ? parent->FindChild(name) : nullptr;
    return element ? ReadXml(element) : VM_E_XML_VALUE;
}

HRESULT CPvVpmVersion::WriteXmlChild(CGoXmlTag* parent, const char* name) const
{
    CGoXmlTag* element = parent ? parent->AddChild(name) : nullptr;
    return element ? WriteXml(element) : VM_E_XML_VALUE;
}
