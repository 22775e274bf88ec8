/*
 * Converts between a path's bytes and its shown text with the toolkit's file-name codec, and takes
 * text back only when no byte was replaced.
 */
#include "VaultionproMobile/desktop/VmPathText.h"

#include <QByteArray>
#include <QFile>

QString VmPathText(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

bool VmIsExactText(const std::string& path)
{
    // Compares bytes, not text, so two names that show the same text are still told apart.
    return QFile::encodeName(VmPathText(path)) == QByteArray::fromStdString(path);
}

bool VmHasReplacedBytes(const QString& text) { return text.contains(QChar::ReplacementCharacter); }

bool VmPathOfText(const QString& text, std::string& path)
{
    if (VmHasReplacedBytes(text)) return false;
    path = QFile::encodeName(text).toStdString();
    return true;
}
