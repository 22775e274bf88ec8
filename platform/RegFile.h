// The text form a hive is stored in: the registry editor's export format
// ("[root\key]" sections, "name"=dword:0000000a, "name"="text",
// "name"=hex(N):aa,bb), written as UTF-8.
#pragma once

#include "platform/RegKeyTree.h"

#include <string>
#include <string_view>

namespace vmplat {

// Every key of the tree below rootName (for example L"HKEY_CURRENT_USER"),
// parents before children; the root's own section only when it has values.
// Values whose bytes the quoted or dword form would not give back exactly
// are written as hex, so every value reads back byte for byte.
std::string FormatRegFile(std::wstring_view rootName, const RegKeyNode& root);

// Reads the sections of rootName. Lines it cannot read, deletion entries and
// sections of other roots are skipped, so one damaged line costs only itself.
RegKeyNode ParseRegFile(std::wstring_view rootName, std::string_view text);

}  // namespace vmplat
