#include "ZiVir/rtl/xml/GoXmlRecord.h"

namespace {

bool HasName(const char* name) { return name != nullptr && *name != '\0'; }

}  // namespace

bool GoXmlWriteObject(CGoXmlTag* element, const char* name, const CGoXmlRecord& record)
{
    if (element == nullptr) return false;
    CGoXmlTag* target = HasName(name) ? element->AddChild(name) : element;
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
