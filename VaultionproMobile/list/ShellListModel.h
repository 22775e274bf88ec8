// The file list's model: the items of one folder, read synchronously when
// the folder is listed, so that a row's refresh is immediate. A listing reads
// only the names and kinds; a row's size, date and type are read when first
// asked (shown, or sorted by), so a large folder shows in the time its names
// take and the first paint reads only the rows in view. Each item keeps its
// name as the bytes the folder gave; the displayed name is only a picture of
// it. Dot-files are hidden as file managers hide them, and so are
// the engine's journals. A regular file is a file item, a folder a folder
// item, anything else (a link, a device) neither: it is shown and left alone.
// The encryption columns are empty until the list sets them, and each row
// knows whether they were set since it was listed. The rows can be
// sorted by any column, folders always before files; a new listing keeps the
// order. The items stay in name order as listed and a sort orders only an
// index of them, so finding a name's row is a search of the names and a sort
// moves no item. Each column keeps its alignment, which the header may
// change.
#pragma once

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/list/VmVaultionStatus.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QIcon>
#include <QSet>
#include <QString>

#include <cstdint>

#include <string>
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
    // The item's name; empty for a row that does not exist.
    std::string GetName(int row) const;
    // The row of the item with this name; -1 when there is none.
    int FindRow(const std::string& name) const;

    void SetVaultionColumns(int row, const VmVaultionColumns& columns);
    void SetPasswordTitle(int row, const QString& title);
    // Whether the encryption columns were set since the row was listed.
    bool HasState(int row) const;
    // Reads the item's size and last write again (after the program changed
    // the file, or the files in the folder); false when it is gone, and its
    // row is removed.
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
    // Whether an item's size and date were read, and found.
    enum class Details { Unread, Read, Missing };

    struct Item {
        std::string name;
        ItemKind kind = ItemKind::Other;
        bool hasState = false;
        // Read when first asked, see ReadDetails and ReadType.
        mutable Details details = Details::Unread;
        mutable bool typeRead = false;
        mutable std::uint64_t bytes = 0;
        mutable std::int64_t modifiedTime = 0;
        mutable QString type;
        mutable QIcon icon;
        UINT statusId = 0;
        QString letters;
        QString title;
        QColor colour;
    };

    // The item shown in the row; null for a row that does not exist.
    const Item* ItemAt(int row) const;
    Item* ItemAt(int row);
    // The item's size and last write from the file system, once.
    void ReadDetails(const Item& item) const;
    // The item's type name and icon, once.
    static void ReadType(const Item& item);
    void EmitRowChanged(int row);
    void RemoveRow(int row);
    // Orders the index as the sort column says.
    void SortRows();
    // Each item's place in the sort column's order (equal values share it).
    std::vector<std::int64_t> SortKeys() const;

    std::string m_folder;
    // The last listing as read; kept so that the next one reuses its memory,
    // which a large folder would otherwise fault in anew each time.
    std::vector<VmFolderEntry> m_listing;
    QSet<QString> m_letterTexts;
    // In name order, as listed.
    std::vector<Item> m_items;
    // The item of each row, and the row of each item.
    std::vector<int> m_itemOfRow;
    std::vector<int> m_rowOfItem;
    int m_columns = kMaxColumns - 1;
    int m_sortColumn = NameColumn;
    Qt::SortOrder m_sortOrder = Qt::AscendingOrder;
    int m_alignment[kMaxColumns] = {Qt::AlignLeft, Qt::AlignRight, Qt::AlignLeft, Qt::AlignLeft,
                                    Qt::AlignLeft, Qt::AlignLeft,  Qt::AlignLeft};
};
