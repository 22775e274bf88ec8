// GUIDs as plain lower-case text and in the packed form Windows Installer
// keeps product and component codes in.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"

#include <string>

// Flag of GuidToText and CreateGuidText: leave out the hyphens.
constexpr unsigned kGuidTextNoHyphens = 1;

// The 36-character lower-case form with hyphens (32 characters without);
// false, text untouched, when it cannot be made.
bool GuidToText(const GUID& guid, std::string& text, unsigned flags);
// A new random GUID as text; copied to guid when that is not null. False,
// outputs untouched, when no GUID could be made.
bool CreateGuidText(GUID* guid, std::string& text, unsigned flags);
// The 32 packed characters of a braced GUID text; empty for a text shorter
// than 38 characters.
std::wstring GuidTextToPackedGuid(std::wstring guidText);
