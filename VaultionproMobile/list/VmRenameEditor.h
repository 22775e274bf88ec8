// The in-place editor of a row's name, over the row's name cell, with the
// name before its extension selected: Enter renames (VmRenameItem.h), tells
// the view the new name, and shows why when the rename is refused; Escape
// leaves the name as it is. It knows the view only as a view, so the list
// that opens it is not needed here.
#pragma once

#include <QLineEdit>

#include <functional>
#include <string>

class QAbstractItemView;
class QModelIndex;

class CVmRenameEditor : public QLineEdit {
    Q_OBJECT

public:
    using RenamedFn = std::function<void(const std::string& newName)>;

    // `selectStem`: select the name before its extension (files only).
    CVmRenameEditor(QAbstractItemView& view, const QModelIndex& nameCell, std::string path, bool selectStem,
                    RenamedFn renamed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Commit();

    QAbstractItemView& m_view;
    std::string m_path;
    RenamedFn m_renamed;
};
