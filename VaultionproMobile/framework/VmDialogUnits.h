// Dialog units, the measure the dialog templates are given in: a quarter of
// the font's average character width across, an eighth of its height down.
// Dialogs use them for their least size and let their layouts grow from
// there, so longer texts of other languages still fit.
#pragma once

#include <QSize>

class QWidget;

QSize VmDialogUnitsToPixels(const QWidget* widget, int width, int height);
