// The file list's model: the items of one folder, read synchronously when
// the folder is listed, so that a row's refresh is immediate. Each row keeps
// its name as the bytes the folder gave; the displayed name is only a
// picture of it. Dot-files are hidden as file managers hide them, and so are
// the engine's journals. A regular file is a file item, a folder a folder
// item, anything else (a link, a device) neither: it is shown and left alone.
// The encryption columns are empty until the list sets them, and each row
// knows whether they were set since it was listed. The rows can be
// sorted by any column, folders always before files; a new listing keeps the
// order. Each column keeps its alignment, which the header may change.
#pragma once

#include "VaultionproMobile/VmVaultionStatus.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QString>

#include <cstdint>

#include <string>
#include <unordered_map>
#include <vector>

class CShellListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum ColumnId {
        NameColumn,
        SizeColumn,
        TypeColumn,
        ModifiedColumn,
        StatusColumn,
        EncryptionColumn,
        // Only while password titles are shown.
        PasswordTitleColumn,
    };
    static constexpr int kMaxColumns = PasswordTitleColumn + 1;

    enum Role {
        // The item's full path as bytes (QByteArray).
        PathRole = Qt::UserRole + 1,
        // The item's ItemKind as an int.
        KindRole,
    };

    enum class ItemKind { File, Folder, Other };

    explicit CShellListModel(QObject* parent = nullptr);
    ~CShellListModel() override;

    // Lists the folder anew. False when it cannot be read; the rows and the
    // current folder then stay as they were.
    bool ListFolder(const std::string& folder);
    const std::string& GetFolder() const { return m_folder; }

    // Six columns, or seven with the password title.
    void SetPasswordTitleColumn(bool shown);
    bool HasPasswordTitleColumn() const { return m_columns == kMaxColumns; }

    ItemKind GetKind(int row) const;
    // The item's full path; empty for a row that does not exist.
    std::string GetPath(int row) const;
    // The row of the item with this name; -1 when there is none.
    int FindRow(const std::string& name) const;

    void SetVaultionColumns(int row, const VmVaultionColumns& columns);
    void SetPasswordTitle(int row, const QString& title);
    // Whether the encryption columns were set since the row was listed.
    bool HasState(int row) const;
    // Reads the item's size and last write again (after the program changed
    // the file); false when it is gone, the row then stays as it was.
    bool RefreshEntry(int row);

    // Folders before files in either order; rows that compare equal stay in
    // name order. A column out of range sorts by name.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The horizontal header's Qt::TextAlignmentRole sets the column's
    // alignment for its cells and its title.
    bool setHeaderData(int section, Qt::Orientation orientation, const QVariant& value,
                       int role = Qt::EditRole) override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    struct Row {
        std::string name;
        ItemKind kind = ItemKind::Other;
        QString displayName;
        QString size;
        std::uint64_t bytes = 0;
        QString type;
        QIcon icon;
        QString modified;
        std::int64_t modifiedTime = 0;
        UINT statusId = 0;
        QString letters;
        QString title;
        QColor colour;
        bool hasState = false;
    };

    void EmitRowChanged(int row);
    // Orders the rows as the sort column says and finds each name's row
    // again.
    void SortRows();
    void IndexNames();
    // <0, 0 or >0 as a goes before, with or after b in the sort column.
    int Compare(const Row& a, const Row& b) const;
    // The status text of the id, each id loaded once per sort.
    const QString& StatusText(UINT id) const;

    std::string m_folder;
    std::vector<Row> m_rows;
    std::unordered_map<std::string, int> m_rowOfName;
    mutable std::unordered_map<UINT, QString> m_statusTexts;
    int m_columns = kMaxColumns - 1;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_alignment[kMaxColumns] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft, Qt::AlignLeft,
                                    Qt::AlignLeft, Qt::AlignLeft,  Qt::AlignLeft};
};
