/*
 * Lays out the Standard bar's captions, tracks the pointer over the logo hot spot and turns a left
 * press there into AboutRequested. FitCaptions starts with every caption on one line. It then
 * repeatedly wraps the caption whose two-line form saves the most width, until the bar's needs fit
 * its width or no wrap saves anything. Finally it gives every button the same height.
 * GetNarrowestWidth uses the same ButtonWidth measure to report the width needed with each caption
 * in its narrower form, and a resize triggers a new fit.
 */
#include "VaultionproMobile/frame/QVMToolBar.h"

#include <QAction>
#include <QFontMetrics>
#include <QMouseEvent>
#include <QToolButton>

#include <algorithm>

namespace {

// The widest line of a caption.
int LinesWidth(const QFontMetrics& metrics, const QString& caption)
{
    // TextShowMnemonic drops the '&' marker from the measure, and for text with a line break the
    // width is that of the widest line.
    return metrics.size(Qt::TextShowMnemonic, caption).width();
}

// The caption in two lines, broken at the space that halves it best; the
// caption itself when it has no space to break at.
QString InTwoLines(const QFontMetrics& metrics, const QString& caption)
{
    QString best = caption;
    int bestWidth = LinesWidth(metrics, caption);
    // Each space after the first character is tried as the break; a caption with no such space
    // comes back unchanged.
    for (qsizetype at = caption.indexOf(QLatin1Char(' ')); at > 0; at = caption.indexOf(QLatin1Char(' '), at + 1)) {
        QString broken = caption;
        broken[at] = QLatin1Char('\n');
        // Only a strictly narrower break replaces the best so far, so among equal widths the
        // earliest space wins.
        if (const int width = LinesWidth(metrics, broken); width < bestWidth) {
            best = broken;
            bestWidth = width;
        }
    }
    return best;
}

}  // namespace

CQVMToolBar::CQVMToolBar(const QString& objectName, QWidget* parent) : CVmToolBar(objectName, parent)
{
    setMouseTracking(true);
}

CQVMToolBar::~CQVMToolBar() = default;

QRect CQVMToolBar::GetLogoArea() const
{
    const QRect client = rect();
    // An empty rectangle contains no point, so below 600 pixels the hand and the About request
    // never occur.
    if (client.width() < kLogoAreaMinWidth) return QRect();
    // right() and bottom() are one less than the width and height, hence the +1; for an 800 by 80
    // bar the hot spot runs from (605, 9) to (784, 74).
    const int right = client.right() + 1;
    const int bottom = client.bottom() + 1;
    return QRect(QPoint(right - 195, bottom - 71), QPoint(right - 15 - 1, bottom - 5 - 1));
}

std::vector<CQVMToolBar::Caption> CQVMToolBar::GetCaptions() const
{
    std::vector<Caption> captions;
    for (QAction* action : actions()) {
        auto* button = qobject_cast<QToolButton*>(widgetForAction(action));
        // qobject_cast yields null for separators and non-button widgets, so only visible tool
        // buttons are fitted.
        if (button == nullptr || !action->isVisible()) continue;
        captions.push_back({button, action->text(), InTwoLines(button->fontMetrics(), action->text())});
    }
    return captions;
}

int CQVMToolBar::ButtonWidth(const QToolButton& button, const QString& text) const
{
    // The content is the icon or the widest caption line, whichever is wider. With a 70-pixel
    // caption and a narrower icon, this gives 70 + 2 × 8 = 86, and never less than 60.
    const int content = std::max(iconSize().width(), LinesWidth(button.fontMetrics(), text));
    return std::max(kLargeButtonSize.width(), content + 2 * kCaptionMargin);
}

int CQVMToolBar::GetWidthBesideButtons(const std::vector<Caption>& captions) const
{
    int beside = sizeHint().width();
    for (const Caption& caption : captions)
        beside -= std::max(caption.button->minimumWidth(), caption.button->sizeHint().width());
    return beside;
}

int CQVMToolBar::GetNarrowestWidth() const
{
    const std::vector<Caption> captions = GetCaptions();
    int width = GetWidthBesideButtons(captions);
    for (const Caption& caption : captions) {
        width +=
            std::min(ButtonWidth(*caption.button, caption.oneLine), ButtonWidth(*caption.button, caption.twoLines));
    }
    return width;
}

void CQVMToolBar::FitCaptions()
{
    const std::vector<Caption> captions = GetCaptions();
    std::vector<bool> wrapped(captions.size(), false);
    int needed = GetWidthBesideButtons(captions);
    for (const Caption& caption : captions) needed += ButtonWidth(*caption.button, caption.oneLine);
    // Greedy step: one caption is wrapped per pass, and a wrapped caption is never tried again.
    while (needed > width()) {
        std::size_t best = captions.size();
        int bestGain = 0;
        for (std::size_t at = 0; at < captions.size(); ++at) {
            if (wrapped[at]) continue;
            const QToolButton& button = *captions[at].button;
            // For example, 120 pixels on one line and 70 on two gives a gain of 50.
            const int gain = ButtonWidth(button, captions[at].oneLine) - ButtonWidth(button, captions[at].twoLines);
            // Only positive gains count, so a caption whose break does not narrow its button is
            // never wrapped.
            if (gain > bestGain) {
                best = at;
                bestGain = gain;
            }
        }
        // Past this the bar's overflow menu takes the buttons that find no
        // room.
        if (best == captions.size()) break;
        wrapped[best] = true;
        needed -= bestGain;
    }
    for (std::size_t at = 0; at < captions.size(); ++at) {
        const Caption& caption = captions[at];
        const QString& text = wrapped[at] ? caption.twoLines : caption.oneLine;
        QAction* action = caption.button->defaultAction();
        if (action != nullptr && action->iconText() != text) action->setIconText(text);
        // The minimum width keeps the layout from squeezing a button below its chosen caption.
        caption.button->setMinimumWidth(ButtonWidth(*caption.button, text));
    }
    // One height for all, so that the images stand in one row whether a
    // caption has one line or two.
    int height = kLargeButtonSize.height();
    // Heights are read after the captions were set, so a two-line caption's taller hint raises the
    // common height.
    for (const Caption& caption : captions) height = std::max(height, caption.button->sizeHint().height());
    for (const Caption& caption : captions) caption.button->setMinimumHeight(height);
}

void CQVMToolBar::resizeEvent(QResizeEvent* event)
{
    // The base class runs first so that width() already holds the new width when the captions are
    // fitted.
    CVmToolBar::resizeEvent(event);
    FitCaptions();
}

bool CQVMToolBar::event(QEvent* event)
{
    const bool handled = CVmToolBar::event(event);
    switch (event->type()) {
    case QEvent::MouseMove: ShowPointerAt(static_cast<QMouseEvent*>(event)->position().toPoint()); break;
    case QEvent::HoverMove: ShowPointerAt(static_cast<QHoverEvent*>(event)->position().toPoint()); break;
    // Leaving the bar always restores the default pointer, even if the hand was showing.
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
    // Both tests together require a left press with no other button held down.
    if (event->button() == Qt::LeftButton && event->buttons() == Qt::LeftButton &&
        GetLogoArea().contains(event->position().toPoint()))
        emit AboutRequested();
    // The press is passed to the base class whether or not it requested About.
    CVmToolBar::mousePressEvent(event);
}
