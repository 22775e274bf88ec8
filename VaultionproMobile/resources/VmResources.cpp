/*
 * Builds Qt resource paths of the form ":/<type>/<name>" and reads the resources at them. Images
 * come back as a QImage, which is null when the resource is missing. The agreement page tries the
 * language's folder first and then the English one. VmRegisterResourceLoader gives the transport
 * VmLoadResourceBytes so that it can read resources by number and type.
 */
#include "VaultionproMobile/resources/VmResources.h"

#include "VaultionproMobile/resources/VmLanguage.h"
#include "ZiVir/xmlrpc/tls/GoResourceDataLoader.h"

#include <QFile>

namespace {

// Returns false only when the resource cannot be opened, so an empty resource gives true with
// empty data.
bool ReadResource(const QString& path, QByteArray& data)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    data = file.readAll();
    return true;
}

}  // namespace

QString VmResourcePath(const QString& type, const QString& name) { return QStringLiteral(":/%1/%2").arg(type, name); }

QImage VmLoadPng(UINT id) { return QImage(VmResourcePath(QStringLiteral("PNG"), QString::number(id))); }

QImage VmLoadIconImage(UINT id) { return QImage(VmResourcePath(QStringLiteral("ICON"), QString::number(id))); }

QImage VmLoadNamedImage(const char* name)
{
    return QImage(VmResourcePath(QStringLiteral("IMAGE"), QString::fromLatin1(name)));
}

QImage VmLoadToolBarImage(UINT commandId)
{
    return QImage(VmResourcePath(QStringLiteral("TOOLBAR"), QString::number(commandId)));
}

QByteArray VmLoadHtmlPage(UINT id, LANGID language)
{
    QByteArray data;
    const QString base = VmResourcePath(QStringLiteral("HTML"), QString::number(id));
    // Example: id 10058 with Russian (25) tries ":/HTML/10058/ru", then ":/HTML/10058/en".
    if (ReadResource(base + QLatin1Char('/') + VmLanguageSuffix(language), data)) return data;
    if (ReadResource(base + QStringLiteral("/en"), data)) return data;
    return QByteArray();
}

bool VmLoadVpmResource(UINT id, QByteArray& data)
{
    return ReadResource(VmResourcePath(QStringLiteral("VPM"), QString::number(id)), data);
}

bool VmLoadResourceBytes(UINT id, const char* type, std::vector<BYTE>& data)
{
    QByteArray bytes;
    // A null type reads nothing and returns false, and `data` is left untouched on every failure.
    if (type == nullptr || !ReadResource(VmResourcePath(QString::fromLatin1(type), QString::number(id)), bytes)) {
        return false;
    }
    data.assign(bytes.begin(), bytes.end());
    return true;
}

void VmRegisterResourceLoader() { GoSetResourceDataLoader(VmLoadResourceBytes); }
