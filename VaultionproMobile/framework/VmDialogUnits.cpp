/*
 * Converts dialog units to pixels by the widget's font, truncating: 40 across at an average width
 * of 8 gives 80.
 */
#include "VaultionproMobile/framework/VmDialogUnits.h"

#include <QFontMetrics>
#include <QWidget>

QSize VmDialogUnitsToPixels(const QWidget* widget, int width, int height)
{
    const QFontMetrics metrics(widget->font());
    return QSize(width * metrics.averageCharWidth() / 4, height * metrics.height() / 8);
}
