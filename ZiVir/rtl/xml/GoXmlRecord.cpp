/*
 * Nests a record under a named child, or directly in the element when the name is empty, both for
 * writing and for reading it back.
 */
#include "ZiVir/rtl/xml/GoXmlRecord.h"

bool GoXmlWriteObject(CGoXmlTag* element, const char* name, const CGoXmlRecord& record)
{
    if (element == nullptr) return false;
    CGoXmlTag* target = GoXmlHasName(name) ? element->AddChild(name) : element;
    if (target == nullptr) return false;
    record.WriteXml(target);
    return true;
}

bool GoXmlReadObject(CGoXmlTag* element, const char* name, CGoXmlRecord& record)
{
    CGoXmlTag* source = nullptr;
    if (element == nullptr || !GoXmlFindTag(element, name, &source) || source == nullptr) return false;
    return record.ReadXml(source);
}
