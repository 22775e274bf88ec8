// Bytes as upper-case hexadecimal text and back. Failures are told through
// the thread's last error and a false result.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Two digits per byte, high nibble first, replacing the text. A null pointer
// or length 0: ERROR_INVALID_PARAMETER.
bool BinaryToHexString(std::string& text, const BYTE* data, unsigned length);

// Reads digit pairs ("0"-"9", "A"-"F") into the buffer until the text ends or
// the buffer is full. *length is the capacity on entry and the count of bytes
// written on return; bytes written before a failure stay. A null argument or
// capacity 0: ERROR_INVALID_PARAMETER; an odd count of digits or a character
// that is not a digit: ERROR_INVALID_DATA.
bool HexStringToBinary(const char* text, BYTE* buffer, unsigned* length);
