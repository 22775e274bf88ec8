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
    return QRect(QPoint(right - 195, bottom - 71), QPoint(right - 15 - 1, bottom - 5 - 1));
}

void CQVMToolBar::mouseMoveEvent(QMouseEvent* event)
{
    if (GetLogoArea().contains(event->position().toPoint())) {
        setCursor(Qt::PointingHandCursor);
    } else {
        unsetCursor();
    }
    CVmToolBar::mouseMoveEvent(event);
}

void CQVMToolBar::leaveEvent(QEvent* event)
{
    unsetCursor();
    CVmToolBar::leaveEvent(event);
}

void CQVMToolBar::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        GetLogoArea().contains(event->position().toPoint()))
        emit AboutRequested();
    CVmToolBar::mousePressEvent(event);
}
