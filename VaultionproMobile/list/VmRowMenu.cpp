#include "VaultionproMobile/list/VmRowMenu.h"

#include "VaultionproMobile/dialogs/VmPropertiesDlg.h"
#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmProgramFiles.h"
#include "VaultionproMobile/files/VmRenameItem.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/list/ShellListCtrl.h"
#include "VaultionproMobile/list/ShellListFormat.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"

#include <QMainWindow>
#include <QMenu>
#include <QStatusBar>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>

namespace {

using Column = CShellListModel::ColumnId;

enum class Entry { Open, OpenWith, Rename, Trash, Properties };

QAction* AddEntry(QMenu& menu, UINT text, UINT tip, Entry entry, bool enabled)
{
    QAction* action = menu.addAction(VmLoadString(text));
    action->setObjectName(QString::number(text));
    action->setStatusTip(VmLoadString(tip));
    action->setData(static_cast<int>(entry));
    action->setEnabled(enabled);
    return action;
}

QString Cell(const CShellListCtrl& list, int row, int column)
{
    if (column >= list.GetModel()->columnCount()) return QString();
    return list.GetModel()->index(row, column).data().toString();
}

// The file's state as the list shows it, with its key kinds; a file whose
// state is known and names nothing is plain. Empty for items without a
// state of their own (folders), and for a file whose state cannot be read
// while a job holds the manager.
QString EncryptionText(CShellListCtrl& list, int row)
{
    if (!list.IsFileItem(row)) return QString();
    // The list reads states in the background: this one may not be in yet.
    if (!list.GetModel()->HasState(row)) list.RefreshRow(row);
    if (!list.GetModel()->HasState(row)) return QString();
    const QString state = Cell(list, row, Column::StatusColumn);
    if (state.isEmpty()) return VmLoadString(IDS_NOT_ENCRYPTED);
    const QString kinds = Cell(list, row, Column::EncryptionColumn);
    return kinds.isEmpty() ? state : QStringLiteral("%1 (%2)").arg(state, kinds);
}

}  // namespace

CVmRowMenu::CVmRowMenu(CShellListCtrl& list, std::vector<int> rows) : m_list(list), m_rows(std::move(rows)) {}

void CVmRowMenu::Run(const QPoint& at)
{
    if (m_rows.empty()) return;
    const bool idle = !CVmFileJob::IsRunning();
    const bool anyFile = std::any_of(m_rows.begin(), m_rows.end(), [this](int row) { return m_list.IsFileItem(row); });
    const int clicked = m_rows.front();
    const bool item = m_list.IsFileItem(clicked) || m_list.IsFolderItem(clicked);
    QMenu menu(&m_list);
    AddEntry(menu, IDS_MENU_OPEN, IDS_TIP_OPEN, Entry::Open, anyFile && idle);
    AddEntry(menu, IDS_MENU_OPEN_WITH, IDS_TIP_OPEN_WITH, Entry::OpenWith, anyFile && idle);
    menu.addSeparator();
    AddEntry(menu, IDS_MENU_RENAME, IDS_TIP_RENAME, Entry::Rename, item && idle);
    AddEntry(menu, IDS_MENU_TRASH, IDS_TIP_TRASH, Entry::Trash, item && idle);
    menu.addSeparator();
    AddEntry(menu, IDS_MENU_PROPERTIES, IDS_TIP_PROPERTIES, Entry::Properties, true);
    // A pop-up menu is a window of its own, which Qt's status tips do not
    // leave: the main window's status bar is told directly.
    if (auto* frame = qobject_cast<QMainWindow*>(m_list.window())) {
        QObject::connect(&menu, &QMenu::hovered, frame,
                         [frame](QAction* entry) { frame->statusBar()->showMessage(entry->statusTip()); });
        QObject::connect(&menu, &QMenu::aboutToHide, frame, [frame] { frame->statusBar()->clearMessage(); });
    }
    QAction* chosen = CVmDialogSeam::Current().RunMenu(menu, at);
    if (chosen == nullptr) return;
    switch (static_cast<Entry>(chosen->data().toInt())) {
    case Entry::Open:
        for (int row : m_rows) m_list.OpenItem(row, QStringLiteral("open"));
        break;
    case Entry::OpenWith:
        for (int row : m_rows) m_list.OpenItem(row, QStringLiteral("openas"));
        break;
    case Entry::Rename: Rename(); break;
    case Entry::Trash: MoveToTrash(); break;
    case Entry::Properties: ShowProperties(); break;
    }
}

void CVmRowMenu::Rename() { m_list.BeginRename(m_rows.front()); }

void CVmRowMenu::MoveToTrash()
{
    if (CVmFileJob::IsRunning()) return;
    QStringList failed;
    const CVmProgramFiles programFiles(VmGetExecutableFolder());
    QStringList programItems;
    for (int row : m_rows) {
        const std::string path = m_list.GetModel()->GetPath(row);
        const std::string name = VmFileNameOf(path);
        // The next start from the device needs them where they are.
        if (programFiles.HoldsOwnFile(path)) {
            programItems.append(QStringLiteral("\"%1\"").arg(QString::fromUtf8(name)));
            continue;
        }
        // What this run decrypted stays where the close check offers to
        // encrypt it again; in the trash it would stay readable.
        if (const CVaultionproMobileDoc* document = m_list.GetDocument(); document && document->HoldsDecrypted(path)) {
            failed.append(VmFormatString(IDS_TRASH_DECRYPTED, name.c_str()));
            continue;
        }
        std::string journalled;
        HRESULT hr = S_OK;
        {
            // The item leaves its folder, which may be a copied one.
            const CVmOwnChange change(m_list.GetDocument(), {VmParentOf(path), path});
            hr = VmMoveItemToTrash(path, journalled);
        }
        if (HRESULT_CODE(hr) == ERROR_BUSY && journalled != path) {
            // Named from the folder down, so the user finds it.
            const std::string inside = journalled.substr(std::min(journalled.size(), VmParentOf(path).size() + 1));
            failed.append(VmFormatString(IDS_TRASH_JOURNAL_INSIDE, name.c_str(), inside.c_str()));
        } else if (HRESULT_CODE(hr) == ERROR_BUSY) {
            failed.append(VmFormatString(IDS_RENAME_JOURNAL, name.c_str()));
        } else if (HRESULT_CODE(hr) == ERROR_NO_UNICODE_TRANSLATION) {
            failed.append(VmFormatString(IDS_TRASH_NOT_TEXT, name.c_str()));
        } else if (HRESULT_CODE(hr) == ERROR_PATH_NOT_FOUND) {
            failed.append(VmFormatString(IDS_TRASH_NO_FOLDER, name.c_str()));
        } else if (FAILED(hr)) {
            failed.append(VmFormatString(IDS_TRASH_FAILED, name.c_str()));
        } else if (CVaultionproMobileDoc* document = m_list.GetDocument()) {
            document->OnItemTrashed(path);
        }
    }
    // However many of them were chosen, one line.
    if (!programItems.isEmpty())
        failed.append(
            VmFormatString(IDS_TRASH_OWN_FILES, programItems.join(QStringLiteral(", ")).toUtf8().constData()));
    m_list.BrowseTo(m_list.GetCurrentFolder());
    if (!failed.isEmpty())
        VmMessageBox(failed.join(QLatin1Char('\n')), VmMessageIcon::Exclamation, VmMessageButtons::Ok, &m_list);
}

void CVmRowMenu::ShowProperties()
{
    const int row = m_rows.front();
    const std::string path = m_list.GetModel()->GetPath(row);
    VmItemProperties properties;
    properties.name = Cell(m_list, row, Column::NameColumn);
    properties.folder = QString::fromUtf8(m_list.GetCurrentFolder());
    properties.type = Cell(m_list, row, Column::TypeColumn);
    properties.size = Cell(m_list, row, Column::SizeColumn);
    properties.modified = Cell(m_list, row, Column::ModifiedColumn);
    // First: reading a state may change the last access.
    properties.encryption = EncryptionText(m_list, row);
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0) {
        // In the list's own format, as the last write beside it.
        properties.accessed = VmFormatModified(info.st_atim.tv_sec);
        properties.permissions = VmPermissionText(info.st_mode);
    }
    CVmPropertiesDlg dialog(properties, m_list.window());
    dialog.DoModal();
}

// Defined beside the menu it opens, so the list does not include its menu
// and the menu's include of the list runs one way.
void CShellListCtrl::RunRowMenu(const std::vector<int>& rows, const QPoint& at)
{
    CVmRowMenu menu(*this, rows);
    menu.Run(at);
}
