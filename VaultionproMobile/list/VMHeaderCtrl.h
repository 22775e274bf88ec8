// The file list's header: columns no narrower than 15 pixels, the fit that
// shares the header's width equally among the columns after they were built
// again, and the column menu. While the list sorts by its header, a right
// click on a column offers "Sort Ascending", "Sort Descending" and
// "Alignment" (left, centre, right), the current ones checked, and "Show
// password title", which switches the password-title column for the run.
#pragma once

#include "platform/WinTypes.h"

#include <QHeaderView>

#include <functional>
#include <utility>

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
    // Widens each column to what its title and its texts need (the name and
    // type only up to a limit), taking the room from the columns that have
    // more than they need while the header is wider than the list shows, so
    // that no title or state is cut off in any language.
    void FitToTexts();
    // How wide the list's texts of a column are (the view knows its rows).
    void SetContentsWidth(std::function<int(int column)> contentsWidth) { m_contentsWidth = std::move(contentsWidth); }
    // The first and last row the list shows (all of them before it is laid
    // out).
    void SetRowsInView(std::function<std::pair<int, int>()> rowsInView) { m_rowsInView = std::move(rowsInView); }

    // Also fits the columns again, once per turn of the event loop, when the
    // model's rows in view change (a job's refreshed row may bring a longer
    // state) or its rows move (a sort shows other rows).
    void setModel(QAbstractItemModel* model) override;

    // Whether the list the header belongs to sorts by clicks on it.
    bool CanSortByHeader() const;

signals:
    // "Show password title" switched the setting; the list's columns are to
    // be built again.
    void PasswordTitleSwitched();

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // The column menu of the section, its entries named by their text ids.
    void FillColumnMenu(QMenu& menu, int section);
    void OnColumnMenuCommand(UINT id, int section);
    void FitToTextsLater();
    // Whether any of the rows is in the list's view (or the list is not laid
    // out yet, or told no view).
    bool ShowsAnyOf(int first, int last) const;

    std::function<int(int column)> m_contentsWidth;
    std::function<std::pair<int, int>()> m_rowsInView;
    QMetaObject::Connection m_rowsChanged;
    QMetaObject::Connection m_rowsMoved;
    bool m_fitPending = false;

    CVaultionproMobileAppState& m_app;
};
