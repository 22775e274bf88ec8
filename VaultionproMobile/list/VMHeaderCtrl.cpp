/*
 * Sizes the list's columns and runs the column menu. The view supplies two callbacks: one for how
 * wide a column's texts are, and one for which rows are in view. The model's dataChanged (for rows
 * in view) and layoutChanged signals schedule a single deferred FitToTexts per turn of the event
 * loop. A resize refits at once. Menu entries carry their string id as their object name, which is
 * how the chosen entry is dispatched.
 */
#include "VaultionproMobile/list/VMHeaderCtrl.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <vector>

namespace {

// The most a column's contents may ask for: a long name is cut rather than
// pushing the other columns out of sight.
constexpr int kWidestContents = 320;

// The id is stored as decimal text in the object name; OnColumnMenuCommand reads it back with
// toUInt.
QAction* AddCheckEntry(QMenu& menu, UINT id, bool checked)
{
    QAction* entry = menu.addAction(VmLoadString(id));
    entry->setObjectName(QString::number(id));
    entry->setCheckable(true);
    entry->setChecked(checked);
    return entry;
}

// Any id other than centre or right gives left.
Qt::Alignment AlignmentOf(UINT id)
{
    switch (id) {
    case IDS_MENU_ALIGN_CENTER: return Qt::AlignHCenter;
    case IDS_MENU_ALIGN_RIGHT: return Qt::AlignRight;
    default: return Qt::AlignLeft;
    }
}

}  // namespace

CVMHeaderCtrl::CVMHeaderCtrl(CVaultionproMobileAppState& app, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_app(app)
{
    setMinimumSectionSize(kMinColumnWidth);
    setSectionsClickable(true);
    setHighlightSections(false);
    setStretchLastSection(false);
}

CVMHeaderCtrl::~CVMHeaderCtrl() = default;

void CVMHeaderCtrl::FitColumns()
{
    const int columns = count();
    if (columns == 0) return;
    // The header spans the list's viewport, which a shown scroll bar has
    // already made narrower.
    const int width = viewport()->width() / columns;
    if (width <= kMinColumnWidth) return;
    for (int column = 0; column < columns; ++column) resizeSection(column, width);
}

void CVMHeaderCtrl::FitToTexts()
{
    const int columns = count();
    // Without the width callback nothing is fitted.
    if (columns == 0 || !m_contentsWidth) return;
    std::vector<int> needed(static_cast<std::size_t>(columns));
    std::vector<int> widths(needed.size());
    int total = 0;
    for (int column = 0; column < columns; ++column) {
        const auto at = static_cast<std::size_t>(column);
        // The need is the larger of the title's size hint and the texts' width, and the texts
        // count for at most kWidestContents.
        needed[at] = std::max(sectionSizeHint(column), std::min(m_contentsWidth(column), kWidestContents));
        // A column is never made narrower than it is now.
        widths[at] = std::max(sectionSize(column), needed[at]);
        total += widths[at];
    }
    // Before the list is laid out its width says nothing; it shrinks the
    // roomy columns once it is shown.
    int excess = isVisible() ? total - viewport()->width() : 0;
    // Each pass takes room from the column with the most width above its need. For widths 200 and
    // 100 with needs 120 and 90, an excess of 50 takes 50 from the first column, leaving 150.
    while (excess > 0) {
        std::size_t roomiest = 0;
        for (std::size_t at = 1; at < widths.size(); ++at) {
            if (widths[at] - needed[at] > widths[roomiest] - needed[roomiest]) roomiest = at;
        }
        const int spare = std::min(excess, widths[roomiest] - needed[roomiest]);
        if (spare <= 0) break;
        widths[roomiest] -= spare;
        excess -= spare;
    }
    for (int column = 0; column < columns; ++column) {
        const int width = widths[static_cast<std::size_t>(column)];
        // Only columns whose width changed are resized.
        if (width != sectionSize(column)) resizeSection(column, width);
    }
}

void CVMHeaderCtrl::setModel(QAbstractItemModel* newModel)
{
    // The old model's connections are cut first, so its signals no longer reach this header.
    disconnect(m_rowsChanged);
    disconnect(m_rowsMoved);
    QHeaderView::setModel(newModel);
    if (newModel != nullptr) {
        m_rowsChanged = connect(newModel, &QAbstractItemModel::dataChanged, this,
                                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight) {
                                    // A change to rows outside the view does not trigger a refit.
                                    if (ShowsAnyOf(topLeft.row(), bottomRight.row())) FitToTextsLater();
                                });
        // A sort, from a click on a title or from the list, brings other
        // rows into view.
        m_rowsMoved = connect(newModel, &QAbstractItemModel::layoutChanged, this, &CVMHeaderCtrl::FitToTextsLater);
    }
}

bool CVMHeaderCtrl::ShowsAnyOf(int first, int last) const
{
    // The columns fit the rows in view: other rows change nothing there, and
    // a large folder's states arrive by the thousand.
    if (!m_rowsInView) return true;
    const auto [top, bottom] = m_rowsInView();
    // Checks whether two ranges overlap: with rows 10 to 30 in view, a change to rows 25 to 40
    // returns true.
    return last >= top && first <= bottom;
}

void CVMHeaderCtrl::FitToTextsLater()
{
    // The flag merges any number of requests into one fit per turn of the event loop.
    if (m_fitPending) return;
    m_fitPending = true;
    // The header is the timer's context object, so the call is dropped if the header is destroyed
    // first.
    QTimer::singleShot(0, this, [this] {
        m_fitPending = false;
        FitToTexts();
    });
}

void CVMHeaderCtrl::resizeEvent(QResizeEvent* event)
{
    // The base class runs first, so the viewport already has its new width when the fit reads it.
    QHeaderView::resizeEvent(event);
    FitToTexts();
}

bool CVMHeaderCtrl::CanSortByHeader() const
{
    const auto* list = qobject_cast<const QTableView*>(parentWidget());
    return list != nullptr && list->isSortingEnabled();
}

void CVMHeaderCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    // When the list does not sort by its header, or there is no model, Qt's default handling
    // applies.
    if (!CanSortByHeader() || model() == nullptr) {
        QHeaderView::contextMenuEvent(event);
        return;
    }
    event->accept();
    const int section = logicalIndexAt(event->pos());
    // Off a column nothing is shown.
    if (section < 0) return;
    QMenu menu(this);
    FillColumnMenu(menu, section);
    // A null result means the menu was closed without a choice.
    if (QAction* chosen = CVmDialogSeam::Current().RunMenu(menu, event->globalPos()))
        OnColumnMenuCommand(chosen->objectName().toUInt(), section);
}

void CVMHeaderCtrl::FillColumnMenu(QMenu& menu, int section)
{
    // The sort entries are checked only on the section that holds the sort indicator.
    const bool sorted = sortIndicatorSection() == section;
    AddCheckEntry(menu, IDS_MENU_SORT_ASCENDING, sorted && sortIndicatorOrder() == Qt::AscendingOrder);
    AddCheckEntry(menu, IDS_MENU_SORT_DESCENDING, sorted && sortIndicatorOrder() == Qt::DescendingOrder);
    QMenu* alignment = menu.addMenu(VmLoadString(IDS_MENU_ALIGNMENT));
    alignment->menuAction()->setObjectName(QString::number(IDS_MENU_ALIGNMENT));
    const QVariant current = model()->headerData(section, Qt::Horizontal, Qt::TextAlignmentRole);
    // Without an alignment from the model, the menu shows left as checked.
    const int horizontal = current.isValid() ? current.toInt() & Qt::AlignHorizontal_Mask : Qt::AlignLeft;
    for (UINT id : {IDS_MENU_ALIGN_LEFT, IDS_MENU_ALIGN_CENTER, IDS_MENU_ALIGN_RIGHT})
        AddCheckEntry(*alignment, id, horizontal == static_cast<int>(AlignmentOf(id)));
    AddCheckEntry(menu, ID_SHOW_PASSWORD_TITLE, m_app.IsPasswordTitleShown());
}

void CVMHeaderCtrl::OnColumnMenuCommand(UINT id, int section)
{
    switch (id) {
    // A QTableView with sorting enabled sorts when the sort indicator changes, so this sorts the
    // list.
    case IDS_MENU_SORT_ASCENDING: setSortIndicator(section, Qt::AscendingOrder); break;
    case IDS_MENU_SORT_DESCENDING: setSortIndicator(section, Qt::DescendingOrder); break;
    case IDS_MENU_ALIGN_LEFT:
    case IDS_MENU_ALIGN_CENTER:
    case IDS_MENU_ALIGN_RIGHT:
        // The model keeps only the horizontal bits of this value.
        model()->setHeaderData(section, Qt::Horizontal, static_cast<int>(AlignmentOf(id) | Qt::AlignVCenter),
                               Qt::TextAlignmentRole);
        break;
    case ID_SHOW_PASSWORD_TITLE:
        m_app.SetPasswordTitleShown(!m_app.IsPasswordTitleShown());
        // The column count is owned by the list, which rebuilds its columns on this signal.
        emit PasswordTitleSwitched();
        break;
    // Ids with no case here, such as the Alignment submenu's own, do nothing.
    default: break;
    }
}
