// Typed values stored as attributes of an element ("<Request id="7">")
// instead of child elements. The texts are those of the element forms
// (GoXmlValues.h); names are compared ignoring case, and setting a value
// replaces the first attribute of that name or appends a new one.
//
// Setters (tag, name, value) return true (false only for a null tag or
// name). Getters (tag, name, out, default) store the default first and return
// false when the tag has no such attribute; otherwise they read its text and
// return true, except that an address or GUID text that does not parse
// leaves the default and returns false, as the element readers do.
//
// A double is written with "." as the decimal point whatever the locale, and
// read with either "." or "," (older peers wrote the locale's own point).
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/WinTypes.h"

#include <string>

bool GoXmlSetAttrInt(CGoXmlTag* tag, const char* name, int value);
bool GoXmlGetAttrInt(CGoXmlTag* tag, const char* name, int* value, int defaultValue);
// Values from 2^31 up are written negative and read back unchanged.
bool GoXmlSetAttrUInt(CGoXmlTag* tag, const char* name, UINT value);
bool GoXmlGetAttrUInt(CGoXmlTag* tag, const char* name, UINT* value, UINT defaultValue);
bool GoXmlSetAttrLong(CGoXmlTag* tag, const char* name, LONG value);
bool GoXmlGetAttrLong(CGoXmlTag* tag, const char* name, LONG* value, LONG defaultValue);
bool GoXmlSetAttrULong(CGoXmlTag* tag, const char* name, ULONG value);
bool GoXmlGetAttrULong(CGoXmlTag* tag, const char* name, ULONG* value, ULONG defaultValue);

// The one character; a zero character is the empty value. The getter takes
// the first byte (0 for an empty value).
bool GoXmlSetAttrChar(CGoXmlTag* tag, const char* name, char value);
bool GoXmlGetAttrChar(CGoXmlTag* tag, const char* name, char* value, char defaultValue);
bool GoXmlSetAttrUChar(CGoXmlTag* tag, const char* name, unsigned char value);
bool GoXmlGetAttrUChar(CGoXmlTag* tag, const char* name, unsigned char* value, unsigned char defaultValue);

// The bytes as they are; a null value is the empty text.
bool GoXmlSetAttrString(CGoXmlTag* tag, const char* name, const char* value);
bool GoXmlGetAttrString(CGoXmlTag* tag, const char* name, std::string& value, const char* defaultValue);

bool GoXmlSetAttrDouble(CGoXmlTag* tag, const char* name, double value);
bool GoXmlGetAttrDouble(CGoXmlTag* tag, const char* name, double* value, double defaultValue);

// Sign-extended to sixteen hexadecimal digits; the getter keeps the low 32 bits.
bool GoXmlSetAttrAddress(CGoXmlTag* tag, const char* name, DWORD value);
bool GoXmlGetAttrAddress(CGoXmlTag* tag, const char* name, DWORD* value, DWORD defaultValue);

bool GoXmlSetAttrGuid(CGoXmlTag* tag, const char* name, const GUID& value);
bool GoXmlGetAttrGuid(CGoXmlTag* tag, const char* name, GUID* value, const GUID& defaultValue);

bool GoXmlSetAttrUInt64(CGoXmlTag* tag, const char* name, ULONGLONG value);
bool GoXmlGetAttrUInt64(CGoXmlTag* tag, const char* name, ULONGLONG* value, ULONGLONG defaultValue);
