// The suite's modules: each one bit of a 32-bit set (1, 2, 4, 16, ..., 4096;
// 8 is not used), with a display name and a short code for logs and lists.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// "Unknown" for a value that is not one module's bit.
const char* GetSuiteModuleName(unsigned module);
// Two to five capital letters; "Unk" for a value that is not one module's bit.
const char* GetSuiteModuleShortCode(unsigned module);
BOOL IsSuiteModule16(int module);
// The short codes of the set bits up to 0x8000, lowest first, joined by ",";
// a set bit without a module gives "Unk".
std::string GetSuiteModuleShortCodes(unsigned modules);
