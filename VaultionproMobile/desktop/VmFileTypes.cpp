/*
 * Looks up the MIME type of a list item and keeps its description and icon in a static cache.
 * Folders and other items get fixed type names, and files are matched by extension only. Entries
 * are keyed by type name and locale, and the function returns references into the cache.
 */
#include "VaultionproMobile/desktop/VmFileTypes.h"

#include <QApplication>
#include <QHash>
#include <QLocale>
#include <QMimeDatabase>
#include <QStyle>

namespace {

QIcon FallbackIcon(VmFileTypeKind kind)
{
    // QApplication::style needs a widget application; without one the fallback is a null icon.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return QIcon();
    return QApplication::style()->standardIcon(kind == VmFileTypeKind::Folder ? QStyle::SP_DirIcon
                                                                              : QStyle::SP_FileIcon);
}

}  // namespace

const VmFileType& VmFileTypeOf(const QString& fileName, VmFileTypeKind kind)
{
    static QHash<QString, VmFileType> cache;
    static const QMimeDatabase database;
    QMimeType mime;
    switch (kind) {
    case VmFileTypeKind::Folder: mime = database.mimeTypeForName(QStringLiteral("inode/directory")); break;
    case VmFileTypeKind::Other: mime = database.mimeTypeForName(QStringLiteral("inode/symlink")); break;
    case VmFileTypeKind::File: mime = database.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension); break;
    }
    // The type names come in the language shown at the time.
    const QString key =
        (mime.isValid() ? mime.name() : QString::number(static_cast<int>(kind))) + QLatin1Char('/') + QLocale().name();
    auto found = cache.find(key);
    if (found != cache.end()) return *found;
    VmFileType type;
    type.name = mime.isValid() ? mime.comment() : QString();
    const QIcon fallback = FallbackIcon(kind);
    // The theme's icon for the type is tried first, then its generic icon, then the style's folder
    // or file icon.
    type.icon = mime.isValid() ? QIcon::fromTheme(mime.iconName(), QIcon::fromTheme(mime.genericIconName(), fallback))
                               : fallback;
    return *cache.insert(key, type);
}
