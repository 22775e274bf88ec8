// The file list's Size and Modified texts.
#pragma once

#include <QString>

#include <cstdint>

// "<n> KB" with n = (bytes + 1024) / 1024, so an empty file shows 1 KB and
// one of 1024 bytes 2 KB; the number in the user's locale.
QString VmFormatSizeKb(std::uint64_t bytes);

// The local time as "%m/%d/%y %I:%M %p"; empty for a year outside 1970 to
// 2038.
QString VmFormatModified(std::int64_t secondsSince1970);
