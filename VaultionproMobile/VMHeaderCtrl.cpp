#include "VaultionproMobile/VMHeaderCtrl.h"

CVMHeaderCtrl::CVMHeaderCtrl(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setMinimumSectionSize(kMinColumnWidth);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
}

CVMHeaderCtrl::~CVMHeaderCtrl() = default;

void CVMHeaderCtrl::FitColumns()
{
    const int columns = count();
    if (columns == 0) return;
    // The header spans the list's viewport, which a shown scroll bar has
    // already made narrower.
    const int width = viewport()->width() / columns;
    if (width <= kMinColumnWidth) return;
    for (int column = 0; column < columns; ++column) resizeSection(column, width);
}
