/*
 * Drives the folder list: it owns a CShellListModel and a CVMHeaderCtrl, lists a folder through
 * the model, then asks the vaultion manager for each file row's state and writes it into the
 * model. Opening goes through OpenItem, which decrypts into a temporary copy inside a CVmFileJob
 * when the user has access. Every path that queries the manager first checks
 * CVmFileJob::IsRunning. Column widths are kept in m_widths and copied back from the header before
 * the columns are rebuilt.
 */
#include "VaultionproMobile/ShellListCtrl.h"

#include "VaultionproMobile/VMHeaderCtrl.h"
#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "VaultionproMobile/VaultionproMobileDoc.h"
#include "VaultionproMobile/VmDialogSeam.h"
#include "VaultionproMobile/VmFileJob.h"
#include "VaultionproMobile/VmFolderListing.h"
#include "VaultionproMobile/VmOpenFile.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmRowMenu.h"
#include "VaultionproMobile/VmStringTable.h"
#include "ZiVir/rtl/GoLogText.h"
#include "encryption/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace {

// The log category of the user interface ("GUI").
constexpr int kLogCategoryGui = 22;
// The least width a column is built with.
constexpr int kBuildMinWidth = 50;
// The most the first listing widens a column to.
constexpr int kWidestFirstColumn = 320;

// False while no application state exists, so the list then starts without the password-title
// column.
bool IsPasswordTitleShown()
{
    const CVaultionproMobileAppState* app = CVaultionproMobileAppState::Get();
    return app && app->IsPasswordTitleShown();
}

}  // namespace

CShellListCtrl::CShellListCtrl(QWidget* parent)
    : QTableView(parent), m_model(new CShellListModel(this)), m_header(new CVMHeaderCtrl(this))
{
    setObjectName(QStringLiteral("shellList"));
    setHorizontalHeader(m_header);
    setModel(m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setShowGrid(false);
    setWordWrap(false);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    verticalHeader()->hide();
    // Row height is the font's line height plus 6 pixels; a 14-pixel font gives 20-pixel rows.
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // The column count must be set before BuildColumns, which sizes one header section per model
    // column.
    m_model->SetPasswordTitleColumn(IsPasswordTitleShown());
    BuildColumns();
    m_header->SetContentsWidth([this](int column) { return sizeHintForColumn(column); });
    m_header->setSortIndicator(CShellListModel::NameColumn, Qt::AscendingOrder);
    setSortingEnabled(true);
    // Switching the title column from the header menu rebuilds the columns and lists the folder
    // again.
    connect(m_header, &CVMHeaderCtrl::PasswordTitleSwitched, this, &CShellListCtrl::RefreshList);
}

CShellListCtrl::~CShellListCtrl() = default;

void CShellListCtrl::BuildColumns()
{
    // Each column gets its kept width but at least 50 pixels; a kept width of 30 becomes 50.
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_header->resizeSection(column, std::max(m_widths[static_cast<std::size_t>(column)], kBuildMinWidth));
}

bool CShellListCtrl::BrowseTo(const std::string& folder)
{
    // The states are the manager's, which is the worker's while a job runs.
    if (CVmFileJob::IsRunning() || !m_model->ListFolder(folder)) return false;
    ReadStates();
    // The states are known only now.
    const int sortColumn = m_header->sortIndicatorSection();
    // Only the status, encryption and title columns depend on the states. ListFolder already
    // ordered the rows by the remembered column, so a sort by name, size, type or date needs no
    // second pass.
    if (isSortingEnabled() && sortColumn >= CShellListModel::StatusColumn)
        m_model->sort(sortColumn, m_header->sortIndicatorOrder());
    if (!m_widenedToContents) WidenToContents();
    return true;
}

void CShellListCtrl::WidenToContents()
{
    // The first folder shown widens the name and type columns as far as its
    // texts need (within reason), so that they are not cut off; later
    // listings keep the widths the user set.
    m_widenedToContents = true;
    for (int column : {CShellListModel::NameColumn, CShellListModel::TypeColumn}) {
        // A name column whose texts need 500 pixels is widened only to 320; one already at 200
        // whose texts need 150 stays at 200.
        const int needed = std::min(sizeHintForColumn(column), kWidestFirstColumn);
        if (needed > m_header->sectionSize(column)) m_header->resizeSection(column, needed);
    }
    m_header->FitToTexts();
}

void CShellListCtrl::RefreshList()
{
    // Widths are saved first because SetPasswordTitleColumn resets the model and BuildColumns then
    // applies m_widths. A hidden title column's slot is not overwritten, so it keeps its last
    // width.
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_widths[static_cast<std::size_t>(column)] = m_header->sectionSize(column);
    m_model->SetPasswordTitleColumn(IsPasswordTitleShown());
    BuildColumns();
    m_header->FitColumns();
    // An empty folder means nothing has been listed yet, so there is nothing to list again.
    if (!GetCurrentFolder().empty()) BrowseTo(GetCurrentFolder());
    m_header->FitToTexts();
}

void CShellListCtrl::ReadStates()
{
    // Called right after a listing, which BrowseTo allows only while no job runs, so the manager
    // is queried directly. Folder and other rows are skipped.
    CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
    const bool withTitles = m_model->HasPasswordTitleColumn();
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (!IsFileItem(row)) continue;
        ShowRowState(row, VmReadRowState(manager, m_model->GetPath(row), withTitles));
    }
}

bool CShellListCtrl::IsFileItem(int row) const { return m_model->GetKind(row) == CShellListModel::ItemKind::File; }

bool CShellListCtrl::IsFolderItem(int row) const { return m_model->GetKind(row) == CShellListModel::ItemKind::Folder; }

bool CShellListCtrl::GetItemPath(int row, std::wstring& path) const
{
    // An out-of-range row yields an empty path from the model, so it fails here and is logged.
    const std::string item = m_model->GetPath(row);
    if (item.empty()) {
        GoLogMessageText(kLogCategoryGui, "ERROR: CShellListCtrl::GetItemPath() - m_pListCtrl->GetItemData() : NULL");
        return false;
    }
    path = vmplat::Utf8ToWide(item);
    return true;
}

void CShellListCtrl::SetVaultionColumns(int row, HRESULT code, VaultionType fileState, VaultionType userAccess)
{
    m_model->SetVaultionColumns(row, VmDescribeVaultionState(code, fileState, userAccess));
}

void CShellListCtrl::ShowRowState(int row, const VmRowState& state)
{
    SetVaultionColumns(row, state.code, state.fileState, state.userAccess);
    if (state.hasTitle) m_model->SetPasswordTitle(row, QString::fromStdWString(state.title));
}

void CShellListCtrl::RefreshRow(int row)
{
    // Non-file rows have no state, and during a job nothing is read; ApplyRowState takes the state
    // the worker read instead.
    if (!IsFileItem(row) || CVmFileJob::IsRunning()) return;
    ShowRowState(row, VmReadRowState(CVaultionproMobileAppState::GetManager(), m_model->GetPath(row),
                                     m_model->HasPasswordTitleColumn()));
}

void CShellListCtrl::ApplyRowState(const VmRowState& state)
{
    // States for files in other folders are dropped. The row is looked up by file name, so it is
    // found even after the rows were re-sorted.
    if (VmParentOf(state.path) != VmTrimSeparators(GetCurrentFolder())) return;
    const int row = m_model->FindRow(VmFileNameOf(state.path));
    if (row >= 0) ShowRowState(row, state);
}

std::vector<int> CShellListCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
    // The rows are sorted ascending so callers get list order.
    for (const QModelIndex& index : selectionModel()->selectedRows()) rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    return rows;
}

bool CShellListCtrl::ShellOpen(int row, const QString& verb)
{
    // Folders are browsed, and links and other items are never handed over.
    if (!IsFileItem(row)) return false;
    return VmOpenFileAs(m_model->GetPath(row), verb, window());
}

bool CShellListCtrl::OpenItem(int row, const QString& verb)
{
    CPvMobileVaultionManager* manager = CVaultionproMobileAppState::GetManager();
    // The manager is the worker's while a job runs.
    if (manager == nullptr || m_document == nullptr || CVmFileJob::IsRunning()) return false;
    if (manager->IsProxy()) return ShellOpen(row, verb);
    std::wstring path;
    if (!IsFileItem(row) || !GetItemPath(row, path)) return false;
    VaultionType fileState = 0;
    VaultionType userAccess = 0;
    manager->GetFileVaultionState(path, fileState, userAccess);
    // A file the user holds no key kind for, whether the mask says none or is zero, is opened as
    // it is.
    if (userAccess == VAULTION_TYPE_NONE || userAccess == 0) return ShellOpen(row, verb);

    const DWORD flags = m_document->GetPermissionFlags();
    // The warning appears only when opening neither decrypts in place nor allows temporary copies
    // on the device.
    if ((flags & (CVaultionproMobileDoc::kOpenDecryptsInPlace | CVaultionproMobileDoc::kTempCopiesOnDevice)) == 0)
        m_document->ShowTempCopyWarning(window());
    std::wstring destination;
    if (!m_document->GetTempCopyDestination(path, destination)) return false;
    bool decrypted = false;
    CVmFileJob job(window());
    // The job's step always reports S_OK; the decryption's outcome comes back through decrypted.
    job.Run([&](CVmFileJob& running) {
        running.BeginFile(vmplat::WideToUtf8(path));
        decrypted = m_document->DecryptFile(
            path, destination, CVaultionproMobileDoc::kModeOtherDrive | CVaultionproMobileDoc::kModeTemporaryCopy);
        return S_OK;
    });
    // With in-place decryption the file itself changed, so its row is read again; RefreshRow reads
    // nothing while a job still runs.
    if ((flags & CVaultionproMobileDoc::kOpenDecryptsInPlace) != 0) RefreshRow(row);
    // A failed decryption leaves nothing to open.
    if (!decrypted) return false;
    return VmOpenFileAs(vmplat::WideToUtf8(destination), verb, window());
}

void CShellListCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QTableView::mouseDoubleClickEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) return;
    const int row = index.row();
    if (!IsFolderItem(row)) {
        OpenItem(row, QStringLiteral("open"));
        return;
    }
    // Browsing reads states through the manager, so no folder is entered during a job.
    if (CVmFileJob::IsRunning()) return;
    const std::string folder = m_model->GetPath(row);
    if (BrowseTo(folder)) emit FolderBrowsed(QString::fromUtf8(folder));
}

void CShellListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    QPoint at = event->globalPos();
    // The menu key uses the current row and places the menu at the centre of its rectangle; a
    // mouse click uses the row under the pointer.
    if (event->reason() == QContextMenuEvent::Keyboard) {
        const QModelIndex focused = currentIndex();
        row = focused.isValid() ? focused.row() : -1;
        if (row >= 0) at = viewport()->mapToGlobal(visualRect(focused).center());
    } else {
        row = rowAt(viewport()->mapFromGlobal(event->globalPos()).y());
    }
    event->accept();
    // Off the rows there is no menu: the folder's own menu is the Windows
    // shell's.
    if (row < 0) return;
    // The clicked row comes first, then every other selected row in list order without duplicates,
    // so a click on an unselected row still carries the selection.
    std::vector<int> rows{row};
    for (int selected : GetSelectedRows()) {
        if (selected != row) rows.push_back(selected);
    }
    RunRowMenu(rows, at);
}

void CShellListCtrl::RunRowMenu(const std::vector<int>& rows, const QPoint& at)
{
    CVmRowMenu menu(*this, rows);
    menu.Run(at);
}
