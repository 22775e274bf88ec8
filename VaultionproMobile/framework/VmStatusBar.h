// The framework's status bar: a message pane on the left and indicator panes
// on the right, each showing the string with its id. The lock indicators
// are shown plain while their lock is on and greyed while it is off, or
// always greyed where the state cannot be read (VmLockKeys.h). The bar is drawn by its look when it has one
// (then without separators between the panes), else by the style.
#pragma once

#include "platform/WinTypes.h"

#include <QStatusBar>

#include <vector>

class CMVStatusBarThemeResource;
class QLabel;

class CVmStatusBar : public QStatusBar {
    Q_OBJECT

public:
    explicit CVmStatusBar(QWidget* parent);
    ~CVmStatusBar() override;

    // The panes: 0 stands for the message pane, any other id for an
    // indicator. Called again, it captions the panes in the current language.
    bool SetIndicators(const std::vector<UINT>& ids);
    // The text of an indicator pane; empty when the bar has none.
    QString GetPaneText(UINT id) const;

    // Reads the lock keys and shows each indicator as its lock is.
    void UpdateLockKeys();

    // Not owned; null gives the style's drawing.
    void SetLook(const CMVStatusBarThemeResource* look) { m_look = look; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::pair<UINT, QLabel*>> m_panes;
    const CMVStatusBarThemeResource* m_look = nullptr;
};
