// The in-place editor of a row's name, over the row's name cell, with the
// name before its extension selected: Enter renames (VmRenameItem.h) and
// shows why when the rename is refused, Escape leaves the name as it is.
#pragma once

#include <QLineEdit>

#include <string>

class CShellListCtrl;

class CVmRenameEditor : public QLineEdit {
    Q_OBJECT

public:
    CVmRenameEditor(CShellListCtrl& list, int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Commit();

    CShellListCtrl& m_list;
    std::string m_path;
};
