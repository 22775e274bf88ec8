/*
 * Writes a date-time as its formatted text and reads it back by parsing that text, both through
 * the narrow-string value accessors.
 */
#include "ZiVir/rtl/xml/GoXmlDateTimeValues.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

#include <string>

bool GoXmlWriteDateTime(CGoXmlTag* tag, const char* name, const CGoDateTime& value)
{
    return GoXmlWriteString(tag, name, value.Format().c_str());
}

bool GoXmlReadDateTime(CGoXmlTag* tag, const char* name, CGoDateTime* value)
{
    std::string text;
    if (value == nullptr || !GoXmlReadString(tag, name, text, "")) return false;
    return SUCCEEDED(value->Parse(text.c_str()));
}
