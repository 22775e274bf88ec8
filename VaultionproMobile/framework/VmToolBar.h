// The framework's tool bar: a bar docked in the main window that the user
// can neither close nor move, built from a tool-bar resource (the command
// ids of its buttons in order, 0 for a separator). A button's caption and
// tip are the string with its command id; a command with a control of its
// own (a combo box) gets the widget the frame makes for it. Loading the
// resource again re-captions the buttons in the current language. A bar
// docked at the top or bottom is painted by its theme when it has one.
#pragma once

#include "platform/WinTypes.h"

#include <QSize>
#include <QToolBar>

#include <functional>
#include <map>
#include <vector>

class CPortvaneTheme;
class QAction;

class CVmToolBar : public QToolBar {
    Q_OBJECT

public:
    // Makes the control of a command that is no button; null for a button.
    using ControlFactory = std::function<QWidget*(UINT id)>;

    CVmToolBar(const QString& objectName, QWidget* parent);
    ~CVmToolBar() override;

    // The first call builds the bar: buttons with the images ":/TOOLBAR/<id>"
    // of the given size, separators and controls. Later calls only caption the
    // buttons again. False when the bar holds no button.
    bool LoadToolBar(UINT resourceId, const std::vector<UINT>& commands, const QSize& imageSize,
                     const ControlFactory& makeControl = ControlFactory());
    UINT GetResourceId() const { return m_resourceId; }

    // The button of a command; null when the bar has none.
    QAction* GetAction(UINT id) const;
    // Hides the command's button; false when the bar has none.
    bool HideCommand(UINT id);

    // Not owned; null gives the style's own drawing.
    void SetTheme(CPortvaneTheme* theme) { m_theme = theme; }
    CPortvaneTheme* GetTheme() const { return m_theme; }

signals:
    // A button was pressed.
    void CommandTriggered(UINT id);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void Caption(UINT id, QAction* action) const;

    UINT m_resourceId = 0;
    std::map<UINT, QAction*> m_actions;
    CPortvaneTheme* m_theme = nullptr;
};
