/*
 * Holds the status bar's line colour and two gradients, and paints them as three stacked bands
 * down the bar.
 */
#include "VaultionproMobile/theme/MVStatusBarThemeResource.h"

#include <QPainter>

void CMVStatusBarThemeResource::SetColours(const QColor& line, const VmColorGradient& top,
                                           const VmColorGradient& bottom)
{
    m_line = line;
    m_top = top;
    m_bottom = bottom;
}

void CMVStatusBarThemeResource::DrawBackground(QPainter& painter, const QRect& bar) const
{
    if (m_line.isValid()) painter.fillRect(QRect(bar.left(), bar.top(), bar.width(), 1), m_line);
    m_top.FillVertical(painter, QRect(bar.left(), bar.top() + 1, bar.width(), 8));
    // For a bar 22 pixels high the lower band covers rows 9 to 21. A bar 9 pixels high or less
    // gives an empty rectangle, which FillVertical skips.
    m_bottom.FillVertical(painter, QRect(bar.left(), bar.top() + 9, bar.width(), bar.height() - 9));
}
