// The Standard bar: a tool bar of large buttons whose right end, once the
// bar is at least 600 pixels wide, is a hot spot over the logos its theme
// draws (from 195 to 15 pixels left of the right edge, from 71 to 5 pixels
// above the bottom). Over it the pointer is a hand, and a press of the left
// button alone asks for the About dialog before the bar handles the press as
// usual.
//
// Each button is as wide as its caption with a margin on both sides. While
// the bar has room for them all, captions take one line; when it has not,
// the captions that gain most are set in two lines, broken at the space
// nearest their middle, as large ribbon buttons do. The fit is made again
// when the bar's width or its language changes.
#pragma once

#include "VaultionproMobile/framework/VmToolBar.h"

#include <QRect>
#include <QSize>

#include <vector>

class QToolButton;

class CQVMToolBar : public CVmToolBar {
    Q_OBJECT

public:
    static constexpr int kLogoAreaMinWidth = 600;
    // Room on each side of a caption, so that two captions never meet.
    static constexpr int kCaptionMargin = 8;

    CQVMToolBar(const QString& objectName, QWidget* parent);
    ~CQVMToolBar() override;

    // The hot spot in the bar's own coordinates; empty below 600 pixels.
    QRect GetLogoArea() const;

    // Sets each caption in one line or two, as the bar's width allows, and
    // sizes the buttons to them. Called after the captions were loaded.
    void FitCaptions();
    // The width the bar needs with every caption that can be in two lines.
    int GetNarrowestWidth() const;

signals:
    // Delivered after the press (connect it queued).
    void AboutRequested();

protected:
    // The bar's own handling of a move resets the pointer, so the hand is
    // set after it.
    bool event(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The least size of a button: the kit's large buttons.
    static constexpr QSize kLargeButtonSize{60, 60};

    struct Caption {
        QToolButton* button = nullptr;
        QString oneLine;
        QString twoLines;
    };

    void ShowPointerAt(const QPoint& at);
    std::vector<Caption> GetCaptions() const;
    // The width of a button showing the text.
    int ButtonWidth(const QToolButton& button, const QString& text) const;
    // What the bar takes besides its buttons: separators, spacing, borders
    // and the logos' room.
    int GetWidthBesideButtons(const std::vector<Caption>& captions) const;
};
