// Base64 (RFC 4648: "A"-"Z", "a"-"z", "0"-"9", "+", "/", "=" padding, no line
// breaks) over the XML model's strings, for byte and wide-text values.
#pragma once

#include "ZiVir/rtl/xml/GoXmlString.h"

#include <optional>

// Appends the Base64 form of n bytes to text; false for null data.
bool GoBase64Encode(CGoXmlString& text, const void* data, int n);

// Decodes exactly n bytes. The text must have exactly the length and the
// padding that n bytes give, and only alphabet characters before the
// padding; otherwise false and nothing is written.
bool GoBase64Decode(const CGoXmlString& text, void* data, int n);

// The number of bytes a well-formed text holds (length and padding alone
// decide it), or nothing when its length or padding is malformed.
std::optional<int> GoBase64DecodedSize(const CGoXmlString& text);
