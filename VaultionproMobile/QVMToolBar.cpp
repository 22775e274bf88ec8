/*
 * Turns the bottom-right corner of a wide tool bar into a clickable logo spot. GetLogoArea
 * computes the spot from the current size, event() and ShowPointerAt switch the cursor to a hand
 * over it, and mousePressEvent emits AboutRequested there.
 */
#include "VaultionproMobile/QVMToolBar.h"

#include <QMouseEvent>

CQVMToolBar::CQVMToolBar(const QString& objectName, QWidget* parent) : CVmToolBar(objectName, parent)
{
    setMouseTracking(true);
}

CQVMToolBar::~CQVMToolBar() = default;

QRect CQVMToolBar::GetLogoArea() const
{
    const QRect client = rect();
    if (client.width() < kLogoAreaMinWidth) return QRect();
    const int right = client.right() + 1;
    const int bottom = client.bottom() + 1;
    // Worked numbers: a bar of 800 by 100 gives right 800 and bottom 100, so the spot spans x
    // 605..784 and y 29..94, both ends included.
    return QRect(QPoint(right - 195, bottom - 71), QPoint(right - 15 - 1, bottom - 5 - 1));
}

bool CQVMToolBar::event(QEvent* event)
{
    const bool handled = CVmToolBar::event(event);
    switch (event->type()) {
    case QEvent::MouseMove: ShowPointerAt(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
    case QEvent::HoverMove: ShowPointerAt(static_cast<QHoverEvent*>(event)->position().toPoint()); break;
    case QEvent::Leave: unsetCursor(); break;
    default: break;
    }
    return handled;
}

void CQVMToolBar::ShowPointerAt(const QPoint& at)
{
    if (GetLogoArea().contains(at)) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
}

void CQVMToolBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        GetLogoArea().contains(event->position().toPoint()))
        emit AboutRequested();
    CVmToolBar::mousePressEvent(event);
}
