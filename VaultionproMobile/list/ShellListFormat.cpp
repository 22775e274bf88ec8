/*
 * Formats a file's size and modification time for the list's columns, with the locale of the
 * user-interface language.
 */
#include "VaultionproMobile/list/ShellListFormat.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QDateTime>
#include <QLocale>

QString VmFormatSizeKb(std::uint64_t bytes)
{
    // Rounds up to whole kilobytes: 0 bytes give 0, 1 to 1024 give 1, 1025 give 2.
    const std::uint64_t kilobytes = bytes / 1024 + (bytes % 1024 != 0 ? 1 : 0);
    // The default locale is the user-interface language's (VmLanguage.h).
    const QString number = QLocale().toString(static_cast<qulonglong>(kilobytes));
    return VmFormatString(IDS_SIZE_KB, number.toUtf8().constData());
}

QString VmFormatModified(std::int64_t secondsSince1970)
{
    const QDateTime local = QDateTime::fromSecsSinceEpoch(secondsSince1970, Qt::LocalTime);
    const int year = local.date().year();
    // An invalid time, or a local year outside 1970 to 2038, shows as empty text.
    if (!local.isValid() || year < 1970 || year > 2038) return QString();
    return QLocale().toString(local, QLocale::ShortFormat);
}
