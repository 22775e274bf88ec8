// The type name and icon the file list shows for an item, found by its name
// alone (the file is not read) and kept per type and language, so a folder
// of many files of few types asks the type database and the icon theme once
// per type. The name is in the default locale's language.
#pragma once

#include <QIcon>
#include <QString>

struct VmFileType {
    QString name;
    QIcon icon;
};

enum class VmFileTypeKind { File, Folder, Other };

// For a file, by its name's extension; folders and other items have a type
// of their own.
const VmFileType& VmFileTypeOf(const QString& fileName, VmFileTypeKind kind);
