// The Standard bar: a tool bar whose right end, once the bar is at least 600
// pixels wide, is a hot spot over the logos its theme draws (from 195 to 15
// pixels left of the right edge, from 71 to 5 pixels above the bottom). Over
// it the pointer is a hand, and a press of the left button alone asks for the
// About dialog before the bar handles the press as usual.
#pragma once

#include "VaultionproMobile/VmToolBar.h"

#include <QRect>

class CQVMToolBar : public CVmToolBar {
    Q_OBJECT

public:
    static constexpr int kLogoAreaMinWidth = 600;

    CQVMToolBar(const QString& objectName, QWidget* parent);
    ~CQVMToolBar() override;

    // The hot spot in the bar's own coordinates; empty below 600 pixels.
    QRect GetLogoArea() const;

signals:
    // Delivered after the press (connect it queued).
    void AboutRequested();

protected:
    // The bar's own handling of a move resets the pointer, so the hand is
    // set after it.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void ShowPointerAt(const QPoint& at);
};
