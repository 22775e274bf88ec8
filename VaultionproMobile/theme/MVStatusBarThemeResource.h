// The status bar's look: a one-pixel line across the top of the bar, then two
// bands of the status-bar gradients (the top + 1 to the top + 9, and from
// there to the bottom), and no separators between the panes. The theme that
// owns it (CPortvaneTheme) gives it the colours of its colour file.
#pragma once

#include "VaultionproMobile/theme/VmColorGradient.h"

#include <QColor>
#include <QRect>

class QPainter;

class CMVStatusBarThemeResource {
public:
    void SetColours(const QColor& line, const VmColorGradient& top, const VmColorGradient& bottom);

    void DrawBackground(QPainter& painter, const QRect& bar) const;

    const QColor& GetLine() const { return m_line; }
    const VmColorGradient& GetTop() const { return m_top; }
    const VmColorGradient& GetBottom() const { return m_bottom; }

private:
    QColor m_line;
    VmColorGradient m_top;
    VmColorGradient m_bottom;
};
