// The in-place editor of a row's name, over the row's name cell, with the
// name before its extension selected: Enter renames (VmRenameItem.h), tells
// the view the new path, and shows why when the rename is refused; a rename
// that stopped at a passing name tells the view that path and says where the
// item now is. Escape leaves the name as it is, and so does Enter on the
// name as shown. The old
// name stays the bytes of the path; the new one is the typed text, refused
// while it still holds U+FFFD, which stood for bytes of the old name that
// are not text (VmPathText.h). It knows the view only as a view, so the list
// that opens it is not needed here. The rename is a change of the program's
// own in the item's folder (VmOwnChange.h).
#pragma once

#include "VaultionproMobile/files/VmOwnChange.h"

#include <QLineEdit>

#include <functional>
#include <string>

class QAbstractItemView;
class QModelIndex;

class CVmRenameEditor : public QLineEdit {
    Q_OBJECT

public:
    using RenamedFn = std::function<void(const std::string& newPath)>;

    // `selectStem`: select the name before its extension (files only).
    // `records` (may be null) hears of the rename as it is made.
    CVmRenameEditor(QAbstractItemView& view, const QModelIndex& nameCell, std::string path, bool selectStem,
                    IVmOwnChanges* records, RenamedFn renamed);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Commit();

    QAbstractItemView& m_view;
    std::string m_path;
    // The name as the editor first showed it.
    QString m_shown;
    IVmOwnChanges* m_records;
    RenamedFn m_renamed;
};
