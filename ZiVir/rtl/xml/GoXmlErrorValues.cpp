/*
 * Writes an error as a child element holding code, message and cookies values, and reads those
 * three back from a found element, each through the typed value accessors and their defaults.
 */
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

bool GoXmlWriteError(CGoXmlTag* tag, const char* name, LONG code, const char* message, DWORD cookies)
{
    // A null name becomes the empty name; the result is false only when no child could be
    // appended.
    CGoXmlTag* element = tag != nullptr ? tag->AddChild(name != nullptr ? name : "") : nullptr;
    if (element == nullptr) return false;
    GoXmlWriteLong(element, "code", code);
    GoXmlWriteString(element, "message", message != nullptr ? message : "");
    GoXmlWriteULong(element, "cookies", cookies);
    return true;
}

bool GoXmlReadError(CGoXmlTag* tag, const char* name, LONG* code, std::string& message, DWORD* cookies)
{
    CGoXmlTag* element = nullptr;
    if (tag == nullptr || !GoXmlFindTag(tag, name, &element) || element == nullptr) return false;
    GoXmlReadLong(element, "code", code, 0);
    GoXmlReadString(element, "message", message, "");
    if (cookies != nullptr) GoXmlReadULong(element, "cookies", cookies, 0);
    return true;
}
