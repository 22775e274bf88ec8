// The menu of the list's rows. The system has no shell menu, so it offers
// what a file manager offers for an item: "Open" and "Open with..." (both
// through the list's open road, so no encrypted file is handed over
// undecrypted), "Rename" (in place, over the row's name), "Move to Trash"
// and "Properties". The hovered entry's help text shows in the status bar.
// Opening and the trash act on the clicked row, then on every other selected
// row; rename and Properties on the clicked row. Items the trash refuses
// (VmRenameItem.h), and those that are or hold a file this run decrypted and
// that is still unencrypted (the close check offers to encrypt it again where
// it is), are named in one message, each with the reason; the program's own
// files and the folders that hold them (VmProgramFiles.h) stay too, named
// in one line.
#pragma once

#include <QPoint>

#include <vector>

class CShellListCtrl;

class CVmRowMenu {
public:
    // `rows`: the clicked row first, then the other selected ones.
    CVmRowMenu(CShellListCtrl& list, std::vector<int> rows);

    void Run(const QPoint& at);

private:
    void Rename();
    void MoveToTrash();
    void ShowProperties();

    CShellListCtrl& m_list;
    std::vector<int> m_rows;
};
