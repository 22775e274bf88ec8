#include "VaultionproMobile/resources/VmStringTable.h"

#include <QByteArray>

#include <algorithm>
#include <limits>

namespace {

// `count` -1: a text that counts nothing.
QString Translation(UINT id, int count)
{
    const QByteArray key = QByteArray::number(id);
    const QString text = qtTrId(key.constData(), count);
    // qtTrId answers with the id itself when no translation knows it.
    if (text == QLatin1String(key)) return QString();
    return text;
}

}  // namespace

QString VmLoadString(UINT id) { return Translation(id, -1); }

QString VmFormatCount(UINT id, unsigned count)
{
    // Qt counts in int; a count beyond it is no count a user reads.
    return Translation(id, static_cast<int>(std::min<unsigned>(count, std::numeric_limits<int>::max())));
}
