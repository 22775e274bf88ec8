// The explorer-like list that fills the view: the items of one folder with
// name, size, type and date, and the program's own columns: each file's
// status, the key kinds it is encrypted for and, while the application shows
// them, its password title. Rows are coloured by status. It is a thin table
// view over CShellListModel. A listing shows at once; the states are read
// beside the manager by worker threads (CVmStateReader), the rows in view
// first, and fill in as they arrive; a list sorted by a state column sorts
// again as they come and once more when all are in. A new listing or a job
// drops what is still pending, and the rows still without a state are read
// when the job has ended. A row is refreshed whole (size and date too) as
// soon as the program's own operation on its file ends, and when the job
// ends the rows of the folders it worked in show their new dates; a row
// whose item is gone goes. Where the manager offers no such query (the
// agent's), the states are read one by one as the listing ends.
//
// Opening a file goes through the program (OpenItem, with the open step
// CVmOpenOperation): an encrypted file the user can read is decrypted into a
// temporary copy (or in place) by a file job, and the copy is opened by the
// desktop; other files are opened as they are. Where nothing opens the file,
// the user is told so and offered "Open with...", and a copy that nothing
// opened is removed. Double-clicking a folder browses into it.
//
// A row's context menu (CVmRowMenu) offers "Open" and "Open with..." (the
// program chosen from those the desktop registers for the type, before
// anything is decrypted), run through OpenItem for the clicked row, then for
// every other selected row, so no encrypted file is handed over
// undecrypted; and Rename, Move to Trash and Properties. F2 renames the
// selected row in place, as the menu's Rename does. The list sorts by a click
// on its header, whose menu also switches the password-title column.
#pragma once

#include "VaultionproMobile/files/VmRowState.h"
#include "VaultionproMobile/list/ShellListModel.h"
#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

#include <QTableView>

#include <array>
#include <string>
#include <utility>
#include <vector>

class CPvMobileVaultionManager;
class CVaultionproMobileAppState;
class CVaultionproMobileDoc;
class CVMHeaderCtrl;
class CVmStateReader;
class QTimer;

class CShellListCtrl : public QTableView {
    Q_OBJECT

public:
    // The state, whose manager reads the rows' states and whose settings
    // shape the columns, outlives the list.
    explicit CShellListCtrl(CVaultionproMobileAppState& app, QWidget* parent = nullptr);
    ~CShellListCtrl() override;

    // The document the open step works with.
    void SetDocument(CVaultionproMobileDoc* document) { m_document = document; }
    CVaultionproMobileDoc* GetDocument() const { return m_document; }

    // Lists the folder and reads each file's state. False when the folder
    // cannot be read; the list then stays as it was.
    bool BrowseTo(const std::string& folder);
    const std::string& GetCurrentFolder() const { return m_model->GetFolder(); }

    // Builds the columns again (titles in the current language, the password
    // title while shown), shares the width equally among them and lists the
    // current folder again.
    void RefreshList();

    bool IsFileItem(int row) const;
    bool IsFolderItem(int row) const;
    // The item's path; false for a row that does not exist.
    bool GetItemPath(int row, std::string& path) const;

    // The Status, Encryption and colour of a file row from a state query.
    void SetVaultionColumns(int row, HRESULT code, VaultionType fileState, VaultionType userAccess);
    // Reads the row's state (and title), size and date again and shows them.
    // A row whose file is gone goes.
    void RefreshRow(int row);
    // Shows a state a job's worker read, on the row of its file, with the
    // file's size and date now (or without the row, when the file is gone).
    void ApplyRowState(const VmRowState& state);
    // After a job: the rows of the items it worked on, and the rows of the
    // folders of the list that hold them, show their size and date now, and
    // the rows of items gone go. The folder shown itself among them is
    // listed again, for the items the job put into it.
    void RefreshItems(const std::vector<std::string>& paths);

    // Drops the states still being read.
    void CancelStateReads();
    // Reads the states of the file rows that have none yet.
    void ReadMissingStates();
    // States are still being read for the current listing.
    bool IsReadingStates() const;

    bool OpenItem(int row, const QString& verb);
    // Lets the desktop open a file item as it is.
    bool ShellOpen(int row, const QString& verb);

    // Puts the name editor over a file or folder row; false for other rows
    // and while a job runs.
    bool BeginRename(int row);

    // The selected rows in list order.
    std::vector<int> GetSelectedRows() const;

    CShellListModel* GetModel() const { return m_model; }
    CVMHeaderCtrl* GetHeader() const { return m_header; }

signals:
    // The user browsed into a folder by double-clicking it.
    void FolderBrowsed(const std::string& folder);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void BuildColumns();
    void WidenToContents();
    // Reads the states of the rows, those in view first.
    void ReadStates(std::vector<int> rows);
    void ShowRowState(int row, const VmRowState& state);
    void OnStatesRead(const std::vector<VmRowState>& states);
    void OnReadingDone();
    // The first and last row in view (all rows before the list is laid out).
    std::pair<int, int> RowsInView() const;
    bool IsSortedByState() const;
    void SortByState();
    // The row menu over the rows, the first one the clicked one.
    void RunRowMenu(const std::vector<int>& rows, const QPoint& at);

    // The application's manager now.
    CPvMobileVaultionManager* Manager() const;

    CVaultionproMobileAppState& m_app;
    CShellListModel* m_model;
    CVMHeaderCtrl* m_header;
    CVmStateReader* m_reader;
    // Sorting by a state column again while states arrive, a few times a
    // second at most.
    QTimer* m_stateSort;
    CVaultionproMobileDoc* m_document = nullptr;
    bool m_widenedToContents = false;
    // The kept width of each column.
    std::array<int, CShellListModel::kMaxColumns> m_widths = {200, 100, 150, 150, 100, 100, 100};
};
