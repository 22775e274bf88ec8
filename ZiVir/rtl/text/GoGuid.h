// GUIDs and their registry text form: "{" + 8-4-4-4-12 upper-case hexadecimal
// digits + "}", 38 characters. The first three fields are written as numbers
// (most significant digit first), the last eight bytes in memory order.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Length of the text without its terminator.
constexpr size_t kGoGuidTextLength = 38;

// Writes the text and its terminator into buffer (at least 39 characters);
// returns true.
bool GoGuidToString(const GUID& guid, char* buffer);
// The same text as a string; returns true.
bool GoGuidToStdString(const GUID& guid, std::string& text);

// Reads exactly the 38-character form (hexadecimal digits in either case)
// followed by the end of the text. Anything else, a null text included, gives
// false and an all-zero GUID.
bool GoStringToGuid(const char* text, GUID* guid);
