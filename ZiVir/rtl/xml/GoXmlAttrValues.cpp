/*
 * Sets and reads typed attributes by reusing the element writers and readers from GoXmlValues.
 * SetAs has a writer fill a scratch element and copies that element's text into the attribute.
 * GetAs puts the attribute's text into a scratch element and runs the matching reader on it.
 * Characters, strings and doubles take their own paths, and every entry point checks the tag and
 * the name with GoXmlHasName first.
 */
#include "ZiVir/rtl/xml/GoXmlAttrValues.h"

#include "ZiVir/rtl/xml/GoXmlValues.h"

namespace {

// Sets the attribute to the text the element writer gives the value: the
// writer fills a scratch element, whose text becomes the attribute's.
template <typename T>
bool SetAs(CGoXmlTag* tag, const char* name, bool (*writer)(CGoXmlTag*, const char*, T), T value)
{
    if (tag == nullptr || !GoXmlHasName(name)) return false;
    CGoXmlTag scratch;
    // On a writer failure the attribute is left untouched.
    if (!writer(&scratch, nullptr, value)) return false;
    tag->SetAttribute(name, scratch.Text().c_str());
    return true;
}

// Reads the attribute's text the way the element reader reads an element's.
template <typename T, typename D>
bool GetAs(CGoXmlTag* tag, const char* name, T* value, const D& defaultValue,
           bool (*reader)(CGoXmlTag*, const char*, T*, D))
{
    *value = defaultValue;
    // A null tag, a rejected name and a missing attribute all end here with the default already
    // stored.
    const CGoXmlAttribute* attribute = tag != nullptr && GoXmlHasName(name) ? tag->FindAttribute(name) : nullptr;
    if (attribute == nullptr) return false;
    CGoXmlTag scratch;
    scratch.Text() = attribute->Value();
    // The reader's return value becomes the getter's, and the reader also receives the default.
    return reader(&scratch, nullptr, value, defaultValue);
}

}  // namespace

bool GoXmlSetAttrInt(CGoXmlTag* tag, const char* name, int value)
{
    // The template argument is spelled out so T comes from the intended writer signature and not
    // from the argument alone.
    return SetAs<int>(tag, name, GoXmlWriteInt, value);
}

bool GoXmlGetAttrInt(CGoXmlTag* tag, const char* name, int* value, int defaultValue)
{
    return GetAs<int, int>(tag, name, value, defaultValue, GoXmlReadInt);
}

bool GoXmlSetAttrUInt(CGoXmlTag* tag, const char* name, UINT value)
{
    return SetAs<UINT>(tag, name, GoXmlWriteUInt, value);
}

bool GoXmlGetAttrUInt(CGoXmlTag* tag, const char* name, UINT* value, UINT defaultValue)
{
    return GetAs<UINT, UINT>(tag, name, value, defaultValue, GoXmlReadUInt);
}

bool GoXmlSetAttrLong(CGoXmlTag* tag, const char* name, LONG value)
{
    return SetAs<LONG>(tag, name, GoXmlWriteLong, value);
}

bool GoXmlGetAttrLong(CGoXmlTag* tag, const char* name, LONG* value, LONG defaultValue)
{
    return GetAs<LONG, LONG>(tag, name, value, defaultValue, GoXmlReadLong);
}

bool GoXmlSetAttrULong(CGoXmlTag* tag, const char* name, ULONG value)
{
    return SetAs<ULONG>(tag, name, GoXmlWriteULong, value);
}

bool GoXmlGetAttrULong(CGoXmlTag* tag, const char* name, ULONG* value, ULONG defaultValue)
{
    return GetAs<ULONG, ULONG>(tag, name, value, defaultValue, GoXmlReadULong);
}

bool GoXmlSetAttrChar(CGoXmlTag* tag, const char* name, char value)
{
    if (tag == nullptr || !GoXmlHasName(name)) return false;
    // A one-character text needs no element writer; the zero character ends it at once.
    const char text[2] = {value, '\0'};
    tag->SetAttribute(name, text);
    return true;
}

bool GoXmlGetAttrChar(CGoXmlTag* tag, const char* name, char* value, char defaultValue)
{
    return GetAs<char, char>(tag, name, value, defaultValue, GoXmlReadChar);
}

bool GoXmlSetAttrUChar(CGoXmlTag* tag, const char* name, unsigned char value)
{
    // The cast keeps the bit pattern, so the byte is stored as it is.
    return GoXmlSetAttrChar(tag, name, static_cast<char>(value));
}

bool GoXmlGetAttrUChar(CGoXmlTag* tag, const char* name, unsigned char* value, unsigned char defaultValue)
{
    return GetAs<unsigned char, unsigned char>(tag, name, value, defaultValue, GoXmlReadUChar);
}

bool GoXmlSetAttrString(CGoXmlTag* tag, const char* name, const char* value)
{
    if (tag == nullptr || !GoXmlHasName(name)) return false;
    tag->SetAttribute(name, value != nullptr ? value : "");
    return true;
}

bool GoXmlGetAttrString(CGoXmlTag* tag, const char* name, std::string& value, const char* defaultValue)
{
    // The default is stored before any check, and a null default becomes the empty text.
    value = defaultValue != nullptr ? defaultValue : "";
    const CGoXmlAttribute* attribute = tag != nullptr && GoXmlHasName(name) ? tag->FindAttribute(name) : nullptr;
    if (attribute == nullptr) return false;
    // Copies by length, so the whole stored value is taken, zero bytes included.
    value.assign(attribute->Value().GetText(), static_cast<size_t>(attribute->Value().GetLength()));
    return true;
}

bool GoXmlSetAttrDouble(CGoXmlTag* tag, const char* name, double value)
{
    // GoXmlDoubleText gives the text, which is then stored as a plain string.
    return GoXmlSetAttrString(tag, name, GoXmlDoubleText(value).c_str());
}

bool GoXmlGetAttrDouble(CGoXmlTag* tag, const char* name, double* value, double defaultValue)
{
    *value = defaultValue;
    std::string text;
    // A missing attribute leaves the default in place.
    if (!GoXmlGetAttrString(tag, name, text, "")) return false;
    // A comma stands for the decimal point only in a text that has no point.
    if (text.find('.') == std::string::npos) {
        // Only the first comma is changed: "3,5" reads as 3.5, while "1,234.5" keeps its comma
        // because it has a point.
        if (const size_t comma = text.find(','); comma != std::string::npos) text[comma] = '.';
    }
    *value = GoXmlParseDouble(text.c_str());
    return true;
}

bool GoXmlSetAttrAddress(CGoXmlTag* tag, const char* name, DWORD value)
{
    return SetAs<DWORD>(tag, name, GoXmlWriteAddress, value);
}

bool GoXmlGetAttrAddress(CGoXmlTag* tag, const char* name, DWORD* value, DWORD defaultValue)
{
    return GetAs<DWORD, DWORD>(tag, name, value, defaultValue, GoXmlReadAddress);
}

bool GoXmlSetAttrGuid(CGoXmlTag* tag, const char* name, const GUID& value)
{
    // With T as const GUID& the value goes to the writer by reference.
    return SetAs<const GUID&>(tag, name, GoXmlWriteGuid, value);
}

bool GoXmlGetAttrGuid(CGoXmlTag* tag, const char* name, GUID* value, const GUID& defaultValue)
{
    // T is GUID for the output pointer, while D matches the reader's const GUID& default.
    return GetAs<GUID, const GUID&>(tag, name, value, defaultValue, GoXmlReadGuid);
}

bool GoXmlSetAttrUInt64(CGoXmlTag* tag, const char* name, ULONGLONG value)
{
    return SetAs<ULONGLONG>(tag, name, GoXmlWriteUInt64, value);
}

bool GoXmlGetAttrUInt64(CGoXmlTag* tag, const char* name, ULONGLONG* value, ULONGLONG defaultValue)
{
    return GetAs<ULONGLONG, ULONGLONG>(tag, name, value, defaultValue, GoXmlReadUInt64);
}
