#include "VaultionproMobile/resources/VmStringTable.h"

#include <QByteArray>

QString VmLoadString(UINT id)
{
    const QByteArray key = QByteArray::number(id);
    const QString text = qtTrId(key.constData());
    // qtTrId answers with the id itself when no translation knows it.
    if (text == QLatin1String(key)) return QString();
    return text;
}
