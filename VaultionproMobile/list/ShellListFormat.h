// The file list's Size and Modified texts, also shown by the Properties
// dialog, in the user-interface language (its numbers, unit and date form).
#pragma once

#include <QString>

#include <cstdint>

// "<n> KB" with n the size in kilobytes rounded up, as file managers show
// it: 0 bytes "0 KB", 1 to 1024 bytes "1 KB"; the number and the unit in the
// user-interface language.
QString VmFormatSizeKb(std::uint64_t bytes);

// The local time in the user-interface language's short date and time;
// empty for a year outside 1970 to 2038.
QString VmFormatModified(std::int64_t secondsSince1970);
