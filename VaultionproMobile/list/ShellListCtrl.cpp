#include "VaultionproMobile/list/ShellListCtrl.h"

#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/document/VmOpenFile.h"
#include "VaultionproMobile/document/VmOpenOperation.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmUserAction.h"
#include "VaultionproMobile/list/VMHeaderCtrl.h"
#include "VaultionproMobile/list/VmRenameEditor.h"
#include "VaultionproMobile/list/VmStateReader.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "encryption/manager/PvMobileVaultionManager.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <set>

namespace {

// The log category of the user interface ("GUI").
constexpr int kLogCategoryGui = 22;
// The least width a column is built with.
constexpr int kBuildMinWidth = 50;
// The most the first listing widens a column to.
constexpr int kWidestFirstColumn = 320;
// How long states arrive before a list sorted by a state column sorts again.
constexpr int kStateSortDelayMs = 250;

}  // namespace

CShellListCtrl::CShellListCtrl(CVaultionproMobileAppState& app, QWidget* parent)
    : QTableView(parent),
      m_app(app),
      m_model(new CShellListModel(this)),
      m_header(new CVMHeaderCtrl(app, this)),
      m_reader(new CVmStateReader(0, this)),
      m_stateSort(new QTimer(this))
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
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
    // A column fitted to its contents measures the rows in view only: each
    // row measured reads its file's details.
    m_header->setResizeContentsPrecision(0);
    m_model->SetPasswordTitleColumn(m_app.IsPasswordTitleShown());
    BuildColumns();
    m_header->SetContentsWidth([this](int column) { return sizeHintForColumn(column); });
    m_header->SetRowsInView([this] { return RowsInView(); });
    m_header->setSortIndicator(CShellListModel::NameColumn, Qt::AscendingOrder);
    setSortingEnabled(true);
    connect(m_header, &CVMHeaderCtrl::PasswordTitleSwitched, this, &CShellListCtrl::RefreshList);
    connect(m_reader, &CVmStateReader::StatesRead, this, &CShellListCtrl::OnStatesRead);
    connect(m_reader, &CVmStateReader::ReadingDone, this, &CShellListCtrl::OnReadingDone);
    m_stateSort->setSingleShot(true);
    m_stateSort->setInterval(kStateSortDelayMs);
    connect(m_stateSort, &QTimer::timeout, this, &CShellListCtrl::SortByState);
    // A job changes files: what is being read may be stale, and the job
    // posts the states of its own files.
    connect(&CVmFileJob::Events(), &CVmFileJobEvents::Started, this, &CShellListCtrl::CancelStateReads);
    connect(&CVmFileJob::Events(), &CVmFileJobEvents::Ended, this, &CShellListCtrl::ReadMissingStates);
}

CShellListCtrl::~CShellListCtrl() = default;

CPvMobileVaultionManager* CShellListCtrl::Manager() const { return m_app.GetVaultionManager(); }

void CShellListCtrl::BuildColumns()
{
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_header->resizeSection(column, std::max(m_widths[static_cast<std::size_t>(column)], kBuildMinWidth));
}

bool CShellListCtrl::BrowseTo(const std::string& folder)
{
    // The states are the manager's, which is the worker's while a job runs.
    if (CVmFileJob::IsRunning() || !m_model->ListFolder(folder)) return false;
    if (!m_widenedToContents) WidenToContents();
    std::vector<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (IsFileItem(row)) rows.push_back(row);
    }
    ReadStates(std::move(rows));
    return true;
}

void CShellListCtrl::WidenToContents()
{
    // The first folder shown widens the name and type columns as far as its
    // texts need (within reason), so that they are not cut off; later
    // listings keep the widths the user set.
    m_widenedToContents = true;
    for (int column : {CShellListModel::NameColumn, CShellListModel::TypeColumn}) {
        const int needed = std::min(sizeHintForColumn(column), kWidestFirstColumn);
        if (needed > m_header->sectionSize(column)) m_header->resizeSection(column, needed);
    }
    m_header->FitToTexts();
}

void CShellListCtrl::RefreshList()
{
    for (int column = 0; column < m_model->columnCount(); ++column)
        m_widths[static_cast<std::size_t>(column)] = m_header->sectionSize(column);
    m_model->SetPasswordTitleColumn(m_app.IsPasswordTitleShown());
    BuildColumns();
    m_header->FitColumns();
    if (!GetCurrentFolder().empty()) BrowseTo(GetCurrentFolder());
    m_header->FitToTexts();
}

void CShellListCtrl::ReadStates(std::vector<int> rows)
{
    m_reader->Cancel();
    m_stateSort->stop();
    CPvMobileVaultionManager* manager = Manager();
    const bool withTitles = m_model->HasPasswordTitleColumn();
    std::unique_ptr<CVmFileStateQuery> query = manager ? manager->CreateStateQuery() : nullptr;
    if (!query) {
        for (int row : rows) ShowRowState(row, VmReadRowState(manager, m_model->GetPath(row), withTitles));
        if (IsSortedByState()) SortByState();
        return;
    }
    // The rows in view go first, and are shown as soon as each is read.
    const auto [first, last] = RowsInView();
    const auto inView = std::stable_partition(
        rows.begin(), rows.end(), [&, first = first, last = last](int row) { return row >= first && row <= last; });
    std::vector<std::string> names;
    names.reserve(rows.size());
    for (int row : rows) names.push_back(m_model->GetName(row));
    m_reader->Start(std::move(query), GetCurrentFolder(), std::move(names), withTitles,
                    static_cast<std::size_t>(inView - rows.begin()));
}

std::pair<int, int> CShellListCtrl::RowsInView() const
{
    int first = rowAt(0);
    int last = rowAt(viewport()->height() - 1);
    if (first < 0) first = 0;
    if (last < 0) last = m_model->rowCount() - 1;
    return {first, last};
}

void CShellListCtrl::CancelStateReads()
{
    m_reader->Cancel();
    m_stateSort->stop();
}

void CShellListCtrl::ReadMissingStates()
{
    if (CVmFileJob::IsRunning() || GetCurrentFolder().empty()) return;
    std::vector<int> rows;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (IsFileItem(row) && !m_model->HasState(row)) rows.push_back(row);
    }
    if (!rows.empty()) ReadStates(std::move(rows));
}

bool CShellListCtrl::IsReadingStates() const { return m_reader->IsReading(); }

void CShellListCtrl::OnStatesRead(const std::vector<VmRowState>& states)
{
    const std::string folder = VmTrimSeparators(GetCurrentFolder());
    const bool withTitles = m_model->HasPasswordTitleColumn();
    for (const VmRowState& state : states) {
        if (VmParentOf(state.path) != folder) continue;
        const int row = m_model->FindRow(VmFileNameOf(state.path));
        if (row < 0) continue;
        if (!state.askManager) {
            ShowRowState(row, state);
        } else if (!CVmFileJob::IsRunning()) {
            // The manager finishes the interrupted translation first; while
            // a job runs the manager is the job's, and the row waits for the
            // reading after it.
            ShowRowState(row, VmReadRowState(Manager(), state.path, withTitles));
        }
    }
    // The header fits the columns to the state texts of the rows in view.
    if (IsSortedByState() && !m_stateSort->isActive()) m_stateSort->start();
}

void CShellListCtrl::OnReadingDone()
{
    m_stateSort->stop();
    if (IsSortedByState()) SortByState();
}

bool CShellListCtrl::IsSortedByState() const
{
    return isSortingEnabled() && m_header->sortIndicatorSection() >= CShellListModel::StatusColumn;
}

void CShellListCtrl::SortByState() { m_model->sort(m_header->sortIndicatorSection(), m_header->sortIndicatorOrder()); }

bool CShellListCtrl::IsFileItem(int row) const { return m_model->GetKind(row) == CShellListModel::ItemKind::File; }

bool CShellListCtrl::IsFolderItem(int row) const { return m_model->GetKind(row) == CShellListModel::ItemKind::Folder; }

bool CShellListCtrl::GetItemPath(int row, std::string& path) const
{
    path = m_model->GetPath(row);
    if (path.empty()) {
        GoLogMessageText(kLogCategoryGui, "ERROR: CShellListCtrl::GetItemPath() - m_pListCtrl->GetItemData() : NULL");
        return false;
    }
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
    if (!IsFileItem(row) || CVmFileJob::IsRunning()) return;
    if (!m_model->RefreshEntry(row)) return;
    ShowRowState(row, VmReadRowState(Manager(), m_model->GetPath(row), m_model->HasPasswordTitleColumn()));
}

void CShellListCtrl::ApplyRowState(const VmRowState& state)
{
    if (VmParentOf(state.path) != VmTrimSeparators(GetCurrentFolder())) return;
    const int row = m_model->FindRow(VmFileNameOf(state.path));
    if (row < 0 || !m_model->RefreshEntry(row)) return;
    ShowRowState(row, state);
}

void CShellListCtrl::RefreshItems(const std::vector<std::string>& paths)
{
    if (CVmFileJob::IsRunning() || GetCurrentFolder().empty()) return;
    const std::string folder = VmTrimSeparators(GetCurrentFolder());
    const std::string inside = VmJoinPath(folder, std::string());
    std::set<std::string> names;
    for (const std::string& path : paths) {
        const std::string item = VmTrimSeparators(path);
        // New items in the folder shown need a listing of their own.
        if (item == folder) {
            BrowseTo(GetCurrentFolder());
            return;
        }
        if (item.compare(0, inside.size(), inside) != 0) continue;
        // The row of the item itself, or of the folder of the list that
        // holds it.
        const std::string below = item.substr(inside.size());
        names.insert(below.substr(0, below.find('/')));
    }
    for (const std::string& name : names) {
        const int row = m_model->FindRow(name);
        if (row >= 0) m_model->RefreshEntry(row);
    }
}

std::vector<int> CShellListCtrl::GetSelectedRows() const
{
    std::vector<int> rows;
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
    // The manager is the worker's while a job runs.
    if (Manager() == nullptr || m_document == nullptr || CVmFileJob::IsRunning()) return false;
    std::string path;
    if (!IsFileItem(row) || !GetItemPath(row, path)) return false;
    CVmOpenOperation open(*m_document, path);
    if (open.OpensAsItIs()) return ShellOpen(row, verb);
    // Its decryption and the removal of a copy nothing opened are one
    // action of the user's.
    CVmUserAction action(window());
    // The program is chosen before anything is decrypted: a choice given up
    // leaves no clear text behind.
    std::optional<VmDesktopEntry> program;
    if (VmIsOpenWithVerb(verb)) {
        program = VmChooseProgram(path, window());
        if (!program) return false;
    }
    const bool decrypted = open.Decrypt(action);
    if (open.DecryptedInPlace()) RefreshRow(row);
    // A failed decryption leaves nothing to open.
    if (!decrypted) return false;
    if (VmHandOverFile(open.GetOpenPath(), program ? &*program : nullptr, window())) return true;
    open.RemoveUnopened(action);
    return false;
}

bool CShellListCtrl::BeginRename(int row)
{
    if (CVmFileJob::IsRunning() || !(IsFileItem(row) || IsFolderItem(row))) return false;
    // One name is edited at a time.
    if (auto* open = viewport()->findChild<CVmRenameEditor*>()) open->close();
    const std::string path = m_model->GetPath(row);
    auto* editor = new CVmRenameEditor(*this, m_model->index(row, CShellListModel::NameColumn), path, IsFileItem(row),
                                       m_document, [this, path](const std::string& newPath) {
                                           if (m_document) m_document->OnItemRenamed(path, newPath);
                                           BrowseTo(GetCurrentFolder());
                                           const int renamed = m_model->FindRow(VmFileNameOf(newPath));
                                           if (renamed >= 0) selectRow(renamed);
                                       });
    editor->show();
    editor->setFocus();
    return true;
}

void CShellListCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_F2 || event->modifiers() != Qt::NoModifier) {
        QTableView::keyPressEvent(event);
        return;
    }
    event->accept();
    const QModelIndex focused = currentIndex();
    if (focused.isValid() && selectionModel()->isRowSelected(focused.row(), QModelIndex())) BeginRename(focused.row());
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
    if (CVmFileJob::IsRunning()) return;
    const std::string folder = m_model->GetPath(row);
    if (BrowseTo(folder)) emit FolderBrowsed(folder);
}

void CShellListCtrl::contextMenuEvent(QContextMenuEvent* event)
{
    int row = -1;
    QPoint at = event->globalPos();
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
    std::vector<int> rows{row};
    for (int selected : GetSelectedRows()) {
        if (selected != row) rows.push_back(selected);
    }
    RunRowMenu(rows, at);
}
