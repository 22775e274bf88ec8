// Texts of the crash report's values, made without allocating or locking so
// that the report of a fault that ends the process (written from the signal
// handler) gives the same bytes as the XML writer does.
//
// Addresses are the full 64 bits as sixteen upper-case hexadecimal digits; a
// 32-bit reader of the report still finds its sixteen digits.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/WinTypes.h"

// Room for the longest text of each form with its terminator.
constexpr int kGoCrashHexTextSize = 17;
constexpr int kGoCrashDecimalTextSize = 21;

// Sixteen digits and a terminator; returns 16.
int GoCrashFormatAddress(char* out, ULONGLONG value);
// Signed decimal and a terminator; returns the digit count.
int GoCrashFormatDecimal(char* out, LONGLONG value);
// Hexadecimal digits after optional blanks; false (and 0) when none start the
// text. Digits beyond 64 bits keep the low 64 bits.
bool GoCrashParseAddress(const char* text, ULONGLONG* value);

// The element forms of a 64-bit address, beside GoXmlWriteAddress.
bool GoXmlWriteAddress64(CGoXmlTag* tag, const char* name, ULONGLONG value);
// False for a missing element; the default stays then and for a text without
// digits.
bool GoXmlReadAddress64(CGoXmlTag* tag, const char* name, ULONGLONG* value, ULONGLONG defaultValue);
