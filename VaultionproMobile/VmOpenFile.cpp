/*
 * Turns a path's bytes into a file URL and asks the desktop to open it.
 */
#include "VaultionproMobile/VmOpenFile.h"

#include <QByteArray>
#include <QDesktopServices>

QUrl VmFileUrl(const std::string& path)
{
    // Every byte except "/" and the unreserved characters is percent-encoded, so a space becomes
    // %20 and a non-UTF-8 byte 0xE9 becomes %E9; StrictMode then takes the encoded text as it is.
    const QByteArray bytes = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes, QUrl::StrictMode);
}

bool VmOpenFileWithDesktop(const std::string& path) { return QDesktopServices::openUrl(VmFileUrl(path)); }
