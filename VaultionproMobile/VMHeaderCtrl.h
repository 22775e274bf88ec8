// The file list's header: columns no narrower than 15 pixels, the fit that
// shares the header's width equally among the columns after they were built
// again, and the column menu. While the list sorts by its header, a right
// click on a column offers "Sort Ascending", "Sort Descending" and
// "Alignment" (left, centre, right), the current ones checked, and "Show
// password title", which switches the password-title column for the run.
#pragma once

#include "platform/WinTypes.h"

#include <QHeaderView>

class CVaultionproMobileAppState;
class QMenu;

class CVMHeaderCtrl : public QHeaderView {
    Q_OBJECT

public:
    static constexpr int kMinColumnWidth = 15;

    // The state, whose password-title setting the menu switches, outlives
    // the header.
    explicit CVMHeaderCtrl(CVaultionproMobileAppState& app, QWidget* parent = nullptr);
    ~CVMHeaderCtrl() override;

    // Each column gets the header's width divided by their number, when that
    // is more than the least width; otherwise the widths stay.
    void FitColumns();

    // Whether the list the header belongs to sorts by clicks on it.
    bool CanSortByHeader() const;

signals:
    // "Show password title" switched the setting; the list's columns are to
    // be built again.
    void PasswordTitleSwitched();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // The column menu of the section, its entries named by their text ids.
    void FillColumnMenu(QMenu& menu, int section);
    void OnColumnMenuCommand(UINT id, int section);

    CVaultionproMobileAppState& m_app;
};
