// The explorer-like list that fills the view: the items of one folder with
// name, size, type and date, and the program's own columns: each file's
// status, the key kinds it is encrypted for and, while the application shows
// them, its password title. Rows are coloured by status. It is a thin table
// view over CShellListModel; the states are read synchronously after each
// listing, and a row is refreshed as soon as the program's own operation on
// its file ends.
//
// Opening a file goes through the program (OpenItem): an encrypted file the
// user can read is decrypted into a temporary copy (or in place) by a file
// job, and the copy is opened by the desktop; other files are opened as
// they are. Double-clicking a folder browses into it.
//
// A row's context menu (CVmRowMenu) offers "Open" and "Open with..." (the
// program chosen from those the desktop registers for the type), run through
// OpenItem for the clicked row, then for every other selected row, so no
// encrypted file is handed over undecrypted; and Rename, Move to Trash and
// Properties. The list
// sorts by a click on its header, whose menu also switches the password-title
// column.
#pragma once

#include "VaultionproMobile/ShellListModel.h"
#include "VaultionproMobile/VmRowState.h"
#include "encryption/VaultionType.h"
#include "platform/WinTypes.h"

#include <QTableView>

#include <array>
#include <string>
#include <vector>

class CVaultionproMobileDoc;
class CVMHeaderCtrl;

class CShellListCtrl : public QTableView {
    Q_OBJECT

public:
    explicit CShellListCtrl(QWidget* parent = nullptr);
    ~CShellListCtrl() override;

    // The document whose flags and file operations the open road uses.
    void SetDocument(CVaultionproMobileDoc* document) { m_document = document; }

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
    // The item's path as the manager takes it; false for a row that does
    // not exist.
    bool GetItemPath(int row, std::wstring& path) const;

    // The Status, Encryption and colour of a file row from a state query.
    void SetVaultionColumns(int row, HRESULT code, VaultionType fileState, VaultionType userAccess);
    // Reads the row's state (and title) again and shows it.
    void RefreshRow(int row);
    // Shows a state the worker read, on the row of its file.
    void ApplyRowState(const VmRowState& state);

    bool OpenItem(int row, const QString& verb);
    // Lets the desktop open a file item as it is.
    bool ShellOpen(int row, const QString& verb);

    // The selected rows in list order.
    std::vector<int> GetSelectedRows() const;

    CShellListModel* GetModel() const { return m_model; }
    CVMHeaderCtrl* GetHeader() const { return m_header; }

signals:
    // The user browsed into a folder by double-clicking it.
    void FolderBrowsed(const QString& folder);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildColumns();
    void WidenToContents();
    void ReadStates();
    void ShowRowState(int row, const VmRowState& state);
    // The row menu over the rows, the first one the clicked one.
    void RunRowMenu(const std::vector<int>& rows, const QPoint& at);

    CShellListModel* m_model;
    CVMHeaderCtrl* m_header;
    CVaultionproMobileDoc* m_document = nullptr;
    bool m_widenedToContents = false;
    // The kept width of each column.
    std::array<int, CShellListModel::kMaxColumns> m_widths = {200, 100, 150, 150, 100, 100, 100};
};
