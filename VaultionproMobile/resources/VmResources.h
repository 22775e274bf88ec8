// The program's resources, which are Qt resources named by type and number:
// ":/PNG/10053" (images), ":/ICON/1010", ":/IMAGE/DOCKBARFACEHORIZONTAL" (the
// bar face images), ":/TOOLBAR/10000" (a tool-bar button's image, named by
// its command), ":/INI/QuillmereTheme.ini" (the colour file),
// ":/HTML/10058/<language>" (the agreement page), ":/VPM/<n>" (deployment
// data; the default build carries none) and ":/<type>/<n>" for the rest.
#pragma once

#include "platform/WinTypes.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <vector>

// ":/<type>/<name>"
QString VmResourcePath(const QString& type, const QString& name);

// A null image when the resource is missing or is no image.
QImage VmLoadPng(UINT id);
QImage VmLoadIconImage(UINT id);
QImage VmLoadNamedImage(const char* name);
QImage VmLoadToolBarImage(UINT commandId);

// The agreement page for the language, else the English one; empty when
// there is none.
QByteArray VmLoadHtmlPage(UINT id, LANGID language);

// The bytes of a "VPM" resource; false when the program carries none of that
// number.
bool VmLoadVpmResource(UINT id, QByteArray& data);

// The bytes of resource ":/<type>/<id>"; false when the program carries none.
bool VmLoadResourceBytes(UINT id, const char* type, std::vector<BYTE>& data);
// Lets the transport find resources carried in the program (called at
// start-up).
void VmRegisterResourceLoader();
