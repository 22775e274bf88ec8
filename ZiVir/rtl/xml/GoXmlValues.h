// Typed values stored in XML documents: a value is the text of a child
// element named after it ("Port" holding 6006).
//
// Writers take (tag, name, value): with a non-empty name they append a new
// child of that name (always a new one); with a null or empty name the value
// replaces the tag's own text. Readers take (tag, name, out, default): they
// store the default first and read the first child of that name (ignoring
// case), or the tag itself for an empty name; a missing element gives false.
// Composite values (RECT, the split 64-bit numbers) are an element with one
// child per field and take no default.
//
// Numbers are written and read in the C locale whatever the process locale.
// Readers of encoded data (Base64, hexadecimal, masked, compressed, GUID)
// return false for data that does not decode, leaving what they were given
// (the default, or the caller's buffer untouched).
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "platform/WinTypes.h"

#include <string>

bool GoXmlWriteInt(CGoXmlTag* tag, const char* name, int value);
bool GoXmlReadInt(CGoXmlTag* tag, const char* name, int* value, int defaultValue);
// Values from 2^31 up are written negative and read back unchanged.
bool GoXmlWriteUInt(CGoXmlTag* tag, const char* name, UINT value);
bool GoXmlReadUInt(CGoXmlTag* tag, const char* name, UINT* value, UINT defaultValue);
bool GoXmlWriteLong(CGoXmlTag* tag, const char* name, LONG value);
bool GoXmlReadLong(CGoXmlTag* tag, const char* name, LONG* value, LONG defaultValue);
// The signed decimal of the 32 bits: 0xFFFFFFFF is written "-1".
bool GoXmlWriteULong(CGoXmlTag* tag, const char* name, ULONG value);
bool GoXmlReadULong(CGoXmlTag* tag, const char* name, ULONG* value, ULONG defaultValue);
bool GoXmlWriteInt64(CGoXmlTag* tag, const char* name, LONGLONG value);
bool GoXmlReadInt64(CGoXmlTag* tag, const char* name, LONGLONG* value, LONGLONG defaultValue);
bool GoXmlWriteUInt64(CGoXmlTag* tag, const char* name, ULONGLONG value);
bool GoXmlReadUInt64(CGoXmlTag* tag, const char* name, ULONGLONG* value, ULONGLONG defaultValue);

// One character as a text of length 1; the reader takes the first byte (0
// for an empty text).
bool GoXmlWriteChar(CGoXmlTag* tag, const char* name, char value);
bool GoXmlReadChar(CGoXmlTag* tag, const char* name, char* value, char defaultValue);
bool GoXmlWriteUChar(CGoXmlTag* tag, const char* name, unsigned char value);
bool GoXmlReadUChar(CGoXmlTag* tag, const char* name, unsigned char* value, unsigned char defaultValue);
// The default, then the text, each copied with at most size bytes; the last
// byte of the buffer is always 0.
bool GoXmlReadCharBuffer(CGoXmlTag* tag, const char* name, char* buffer, int size, const char* defaultValue);

// Narrow text as it is (null is the empty text). The reader decodes a value
// that carries the attribute CharSet="U" (a wide text) into UTF-8.
bool GoXmlWriteString(CGoXmlTag* tag, const char* name, const char* value);
bool GoXmlReadString(CGoXmlTag* tag, const char* name, std::string& value, const char* defaultValue);
// Wide text as Base64 of its UTF-16LE code units with CharSet="U"; false for
// a null text. On a thread that serves a peer without Unicode support the
// text goes as plain UTF-8 instead (see GoXmlSetNarrowPeerTest).
bool GoXmlWriteWString(CGoXmlTag* tag, const char* name, const wchar_t* value);
bool GoXmlWriteWString(CGoXmlTag* tag, const char* name, const std::wstring& value);
bool GoXmlReadWString(CGoXmlTag* tag, const char* name, std::wstring& value, const wchar_t* defaultValue);
// Sets the wide text of an existing element: CharSet="U" and the Base64 text.
bool GoXmlSetWideText(CGoXmlTag* element, const wchar_t* value);

// Tells the wide-string writer whether the calling thread serves a peer
// without Unicode support; the transport installs it. Null: no such peer.
using GoXmlNarrowPeerTest = bool (*)();
GoXmlNarrowPeerTest GoXmlSetNarrowPeerTest(GoXmlNarrowPeerTest test);

// Six decimals with "." as the decimal point.
bool GoXmlWriteDouble(CGoXmlTag* tag, const char* name, double value);
bool GoXmlReadDouble(CGoXmlTag* tag, const char* name, double* value, double defaultValue);
// The decimal text GoXmlWriteDouble writes.
std::string GoXmlDoubleText(double value);
// Reads a number the way strtod does in the C locale; 0 when none starts the text.
double GoXmlParseDouble(const char* text);
// Reads a decimal integer the way atol does, kept to 32 bits.
LONG GoXmlParseLong(const char* text);

// "true" or "false"; true only for "true" in any case.
bool GoXmlWriteBool(CGoXmlTag* tag, const char* name, bool value);
bool GoXmlReadBool(CGoXmlTag* tag, const char* name, bool* value, bool defaultValue);

// The braced GUID text.
bool GoXmlWriteGuid(CGoXmlTag* tag, const char* name, const GUID& value);
bool GoXmlReadGuid(CGoXmlTag* tag, const char* name, GUID* value, const GUID& defaultValue);

// A 32-bit address or handle, sign-extended to sixteen hexadecimal digits
// (2^31 is FFFFFFFF80000000); the reader keeps the low 32 bits.
bool GoXmlWriteAddress(CGoXmlTag* tag, const char* name, DWORD value);
bool GoXmlReadAddress(CGoXmlTag* tag, const char* name, DWORD* value, DWORD defaultValue);

// The day number, and the seconds since midnight, as longs.
bool GoXmlWriteDate(CGoXmlTag* tag, const char* name, const CGoDate& value);
bool GoXmlReadDate(CGoXmlTag* tag, const char* name, CGoDate* value, const CGoDate& defaultValue = CGoDate());
bool GoXmlWriteTime(CGoXmlTag* tag, const char* name, const CGoTime& value);
bool GoXmlReadTime(CGoXmlTag* tag, const char* name, CGoTime* value, const CGoTime& defaultValue = CGoTime());

// Children "Top", "Left", "Bottom", "Right".
bool GoXmlWriteRect(CGoXmlTag* tag, const char* name, const RECT& value);
bool GoXmlReadRect(CGoXmlTag* tag, const char* name, RECT* value);
// Children "H" and "L".
bool GoXmlWriteULargeInteger(CGoXmlTag* tag, const char* name, const ULARGE_INTEGER& value);
bool GoXmlReadULargeInteger(CGoXmlTag* tag, const char* name, ULARGE_INTEGER* value);
bool GoXmlWriteLuid(CGoXmlTag* tag, const char* name, const LUID& value);
bool GoXmlReadLuid(CGoXmlTag* tag, const char* name, LUID* value);
bool GoXmlWriteLargeInteger(CGoXmlTag* tag, const char* name, const LARGE_INTEGER& value);
bool GoXmlReadLargeInteger(CGoXmlTag* tag, const char* name, LARGE_INTEGER* value);

// Two upper-case hexadecimal digits per byte. On entry *count is the
// buffer's capacity; on success it is the number of bytes read.
bool GoXmlWriteHex(CGoXmlTag* tag, const char* name, const void* data, int count);
bool GoXmlReadHex(CGoXmlTag* tag, const char* name, BYTE* buffer, int* count);

// Base64 of the bytes, optionally zlib-compressed first (the attribute "size"
// then holds the compressed length). The reader needs the exact size of the
// bytes as they were before compression.
bool GoXmlWriteBytes(CGoXmlTag* tag, const char* name, const void* data, DWORD size, bool compress);
bool GoXmlReadBytes(CGoXmlTag* tag, const char* name, void* buffer, DWORD size, bool compressed);
// Each byte XORed with its position and stored as a character, with a
// two-character substitute for the bytes that cannot stand in a text.
bool GoXmlWriteMaskedBytes(CGoXmlTag* tag, const char* name, const void* data, DWORD size, bool compress);
bool GoXmlReadMaskedBytes(CGoXmlTag* tag, const char* name, void* buffer, DWORD size, bool compressed);

// The root's attributes and children under the element (CGoXmlDocument::
// WriteToTag and ReadFromTag).
bool GoXmlWriteDocument(CGoXmlTag* tag, const char* name, const CGoXmlDocument& document);
bool GoXmlReadDocument(CGoXmlTag* tag, const char* name, CGoXmlDocument& document);
