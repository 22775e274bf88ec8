/*
 * Sets up a fixed bar that the user cannot hide and builds it from the command list once. Each
 * button is captioned from the string table and reports its id through CommandTriggered. Only
 * buttons go into the id map that GetAction and HideCommand search, and a later load recaptions
 * them without rebuilding. Painting is handed to the theme only when the bar lies horizontally at
 * the top or bottom of a main window.
 */
#include "VaultionproMobile/framework/VmToolBar.h"

#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/theme/PortvaneTheme.h"

#include <QAction>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>

CVmToolBar::CVmToolBar(const QString& objectName, QWidget* parent) : QToolBar(parent)
{
    setObjectName(objectName);
    setMovable(false);
    setFloatable(false);
    // Without a context menu and with the toggle action disabled and hidden, nothing offers to
    // hide the bar.
    setContextMenuPolicy(Qt::PreventContextMenu);
    // The bar cannot be switched off from a menu.
    toggleViewAction()->setEnabled(false);
    toggleViewAction()->setVisible(false);
}

CVmToolBar::~CVmToolBar() = default;

void CVmToolBar::Caption(UINT id, QAction* action) const
{
    const QString text = VmLoadString(id);
    action->setText(text);
    // The caption as written: the icon text would drop a trailing "...".
    action->setIconText(text);
    action->setToolTip(text);
    action->setStatusTip(text);
}

bool CVmToolBar::LoadToolBar(UINT resourceId, const std::vector<UINT>& commands, const QSize& imageSize,
                             const ControlFactory& makeControl)
{
    // A stored resource id marks the bar as built; the arguments of later calls are not used.
    if (m_resourceId != 0) {
        for (const auto& [id, action] : m_actions) Caption(id, action);
        return true;
    }
    m_resourceId = resourceId;
    setIconSize(imageSize);
    for (const UINT id : commands) {
        if (id == 0) {
            addSeparator();
            continue;
        }
        // A control gets no caption and no map entry, so GetAction and HideCommand do not find it.
        if (QWidget* control = makeControl ? makeControl(id) : nullptr) {
            QAction* action = addWidget(control);
            action->setObjectName(QString::number(id));
            continue;
        }
        QAction* action = addAction(QIcon(QPixmap::fromImage(VmLoadToolBarImage(id))), QString());
        action->setObjectName(QString::number(id));
        Caption(id, action);
        // The id is captured by value, so each button reports its own command.
        connect(action, &QAction::triggered, this, [this, id] { emit CommandTriggered(id); });
        // emplace keeps the first button of a repeated id; a later duplicate stays on the bar but
        // out of the map.
        m_actions.emplace(id, action);
    }
    return !m_actions.empty() || !commands.empty();
}

QAction* CVmToolBar::GetAction(UINT id) const
{
    const auto found = m_actions.find(id);
    return found == m_actions.end() ? nullptr : found->second;
}

bool CVmToolBar::HideCommand(UINT id)
{
    QAction* action = GetAction(id);
    if (action == nullptr) return false;
    action->setVisible(false);
    return true;
}

void CVmToolBar::paintEvent(QPaintEvent* event)
{
    // Outside a main window the area is NoToolBarArea, and the style paints.
    const auto* window = qobject_cast<QMainWindow*>(parentWidget());
    const Qt::ToolBarArea area = window ? window->toolBarArea(this) : Qt::NoToolBarArea;
    if (m_theme && orientation() == Qt::Horizontal && (area == Qt::TopToolBarArea || area == Qt::BottomToolBarArea)) {
        QPainter painter(this);
        // A theme that returns false leaves the painting to the style.
        if (m_theme->FillCommandBar(painter, rect())) return;
    }
    QToolBar::paintEvent(event);
}
