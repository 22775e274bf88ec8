/*
 * Keeps one label per indicator id in the order first given, reusing it on later calls so they
 * only recaption. UpdateLockKeys enables or greys the labels by the lock keys read. When a look is
 * set, the bar paints its own background and the current message, clipped before the first visible
 * indicator.
 */
#include "VaultionproMobile/framework/VmStatusBar.h"

#include "VaultionproMobile/desktop/VmLockKeys.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/theme/MVStatusBarThemeResource.h"

#include <QLabel>
#include <QPaintEvent>
#include <QPainter>

CVmStatusBar::CVmStatusBar(QWidget* parent) : QStatusBar(parent) {}

CVmStatusBar::~CVmStatusBar() = default;

bool CVmStatusBar::SetIndicators(const std::vector<UINT>& ids)
{
    for (const UINT id : ids) {
        // The message pane is the status bar's own and needs no label.
        if (id == 0) continue;
        QLabel* pane = nullptr;
        // A repeated id finds the label already made instead of adding a second one.
        for (const auto& [known, label] : m_panes) {
            if (known == id) pane = label;
        }
        if (pane == nullptr) {
            pane = new QLabel(this);
            pane->setObjectName(QString::number(id));
            // Greyed until UpdateLockKeys reads the lock state.
            pane->setEnabled(false);
            pane->setAlignment(Qt::AlignCenter);
            addPermanentWidget(pane);
            m_panes.emplace_back(id, pane);
        }
        pane->setText(VmLoadString(id));
        // Text width plus 12 pixels of margin: a caption 30 pixels wide gets at least 42.
        pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(pane->text()) + 12);
    }
    return true;
}

void CVmStatusBar::UpdateLockKeys()
{
    const VmLockKeyState state = VmReadLockKeys();
    for (const auto& [id, pane] : m_panes) {
        bool on = false;
        if (id == ID_INDICATOR_CAPS) on = state.caps;
        if (id == ID_INDICATOR_NUM) on = state.num;
        if (id == ID_INDICATOR_SCRL) on = state.scroll;
        // When the state cannot be read, every indicator is greyed; an id that is no lock key
        // stays greyed too.
        pane->setEnabled(state.known && on);
    }
}

QString CVmStatusBar::GetPaneText(UINT id) const
{
    for (const auto& [known, label] : m_panes) {
        if (known == id) return label->text();
    }
    return QString();
}

void CVmStatusBar::paintEvent(QPaintEvent* event)
{
    if (m_look == nullptr) {
        QStatusBar::paintEvent(event);
        return;
    }
    QPainter painter(this);
    m_look->DrawBackground(painter, rect());
    const QString message = currentMessage();
    // With no message only the background is drawn.
    if (message.isEmpty()) return;
    // The message pane reaches up to the first indicator.
    int right = width();
    for (const auto& [id, label] : m_panes) {
        if (label->isVisible()) right = std::min(right, label->x());
    }
    painter.setPen(palette().windowText().color());
    // Six pixels of margin on each side: a bar 400 wide with its first indicator at 300 draws the
    // message from 6 to 294.
    painter.drawText(QRect(6, 0, right - 12, height()), Qt::AlignLeading | Qt::AlignVCenter | Qt::TextSingleLine,
                     message);
}
