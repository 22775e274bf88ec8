#include "VaultionproMobile/document/VmOpenFile.h"

#include "VaultionproMobile/desktop/VmDesktopApps.h"
#include "VaultionproMobile/dialogs/VmOpenWithDlg.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"

#include <QByteArray>
#include <QDesktopServices>

QUrl VmFileUrl(const std::string& path)
{
    const QByteArray bytes = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes, QUrl::StrictMode);
}

bool VmOpenFileWithDesktop(const std::string& path) { return QDesktopServices::openUrl(VmFileUrl(path)); }

bool VmOpenFileAs(const std::string& path, const QString& verb, QWidget* parent)
{
    if (verb.compare(QLatin1String("openas"), Qt::CaseInsensitive) != 0) return VmOpenFileWithDesktop(path);
    CVmOpenWithDlg chooser(path, parent);
    if (chooser.DoModal() != IDOK || chooser.GetChosen() == nullptr) return false;
    return VmLaunchApplication(*chooser.GetChosen(), path);
}
