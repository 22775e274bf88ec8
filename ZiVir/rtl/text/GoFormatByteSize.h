// A byte count as short text with a unit: "9999 B", "9 KB", "10 GB".
#pragma once

#include <cstdint>
#include <string>

// Divides by 1024 while the value is above 9999 and the unit below GB; a
// value of 0 is written without a unit. Replaces and returns out.
std::wstring& FormatByteSize(std::wstring& out, std::int64_t bytes);
