#include "VaultionproMobile/list/ShellListFormat.h"

#include <QLocale>

#include <ctime>

QString VmFormatSizeKb(std::uint64_t bytes)
{
    const std::uint64_t kilobytes = bytes / 1024 + 1;
    return QStringLiteral("%1 KB").arg(QLocale().toString(static_cast<qulonglong>(kilobytes)));
}

QString VmFormatModified(std::int64_t secondsSince1970)
{
    const auto time = static_cast<std::time_t>(secondsSince1970);
    std::tm local{};
    if (::localtime_r(&time, &local) == nullptr) return QString();
    const int year = local.tm_year + 1900;
    if (year < 1970 || year > 2038 || local.tm_mon < 0 || local.tm_mon > 11) return QString();
    // The program never sets a C locale of its own, so "%p" is AM or PM.
    char text[64] = "";
    // The two-digit year is the list's format; the year's range is checked
    // above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-y2k"
    const std::size_t length = std::strftime(text, sizeof text, "%m/%d/%y %I:%M %p", &local);
#pragma GCC diagnostic pop
    if (length == 0) return QString();
    return QString::fromLatin1(text);
}
