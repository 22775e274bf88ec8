#include "VaultionproMobile/ShellListModel.h"

#include "VaultionproMobile/ShellListFormat.h"
#include "VaultionproMobile/VmFileTypes.h"
#include "VaultionproMobile/VmFolderListing.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmStringTable.h"
#include "encryption/VmTranslationJournal.h"

#include <QByteArray>

#include <algorithm>

namespace {

constexpr UINT kColumnTitles[CShellListModel::kMaxColumns] = {
    IDS_COLUMN_NAME,   IDS_COLUMN_SIZE,       IDS_COLUMN_TYPE,           IDS_COLUMN_MODIFIED,
    IDS_COLUMN_STATUS, IDS_COLUMN_ENCRYPTION, IDS_COLUMN_PASSWORD_TITLE,
};

CShellListModel::ItemKind KindOf(VmEntryKind kind)
{
    switch (kind) {
    case VmEntryKind::File: return CShellListModel::ItemKind::File;
    case VmEntryKind::Folder: return CShellListModel::ItemKind::Folder;
    case VmEntryKind::Other: break;
    }
    return CShellListModel::ItemKind::Other;
}

VmFileTypeKind TypeKindOf(VmEntryKind kind)
{
    switch (kind) {
    case VmEntryKind::File: return VmFileTypeKind::File;
    case VmEntryKind::Folder: return VmFileTypeKind::Folder;
    case VmEntryKind::Other: break;
    }
    return VmFileTypeKind::Other;
}

}  // namespace

CShellListModel::CShellListModel(QObject* parent) : QAbstractTableModel(parent) {}

CShellListModel::~CShellListModel() = default;

bool CShellListModel::ListFolder(const std::string& folder)
{
    std::vector<VmFolderEntry> entries;
    if (!VmListFolder(folder, entries)) return false;
    // Folders before files, each in name order, as file managers show them.
    std::stable_partition(entries.begin(), entries.end(),
                          [](const VmFolderEntry& entry) { return entry.kind == VmEntryKind::Folder; });

    beginResetModel();
    m_folder = folder;
    m_rows.clear();
    m_rowOfName.clear();
    m_rows.reserve(entries.size());
    for (const VmFolderEntry& entry : entries) {
        if (entry.name.empty() || entry.name.front() == '.' || IsVmJournalName(entry.name)) continue;
        Row row;
        row.name = entry.name;
        row.kind = KindOf(entry.kind);
        row.displayName = QString::fromUtf8(entry.name);
        const VmFileType& type = VmFileTypeOf(row.displayName, TypeKindOf(entry.kind));
        row.type = type.name;
        row.icon = type.icon;
        if (entry.kind != VmEntryKind::Folder) row.size = VmFormatSizeKb(entry.size);
        row.modified = VmFormatModified(entry.modified);
        m_rowOfName.emplace(row.name, static_cast<int>(m_rows.size()));
        m_rows.push_back(std::move(row));
    }
    endResetModel();
    return true;
}

void CShellListModel::SetPasswordTitleColumn(bool shown)
{
    beginResetModel();
    m_columns = shown ? kMaxColumns : kMaxColumns - 1;
    endResetModel();
}

CShellListModel::ItemKind CShellListModel::GetKind(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return ItemKind::Other;
    return m_rows[static_cast<std::size_t>(row)].kind;
}

std::string CShellListModel::GetPath(int row) const
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return std::string();
    return VmJoinPath(m_folder, m_rows[static_cast<std::size_t>(row)].name);
}

int CShellListModel::FindRow(const std::string& name) const
{
    const auto found = m_rowOfName.find(name);
    return found == m_rowOfName.end() ? -1 : found->second;
}

void CShellListModel::SetVaultionColumns(int row, const VmVaultionColumns& columns)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    Row& item = m_rows[static_cast<std::size_t>(row)];
    item.statusId = columns.statusId;
    if (columns.setsLetters) item.letters = columns.letters;
    item.colour = columns.colour;
    EmitRowChanged(row);
}

void CShellListModel::SetPasswordTitle(int row, const QString& title)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_rows[static_cast<std::size_t>(row)].title = title;
    EmitRowChanged(row);
}

void CShellListModel::EmitRowChanged(int row) { emit dataChanged(index(row, 0), index(row, m_columns - 1)); }

int CShellListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

int CShellListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant CShellListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(m_rows.size())) return QVariant();
    const Row& row = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn: return row.displayName;
        case SizeColumn: return row.size;
        case TypeColumn: return row.type;
        case ModifiedColumn: return row.modified;
        case StatusColumn: return row.statusId == 0 ? QString() : VmLoadString(row.statusId);
        case EncryptionColumn: return row.letters;
        case PasswordTitleColumn: return row.title;
        default: return QVariant();
        }
    case Qt::DecorationRole: return index.column() == NameColumn ? QVariant(row.icon) : QVariant();
    case Qt::ForegroundRole: return row.colour.isValid() ? QVariant(row.colour) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() == SizeColumn ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    case PathRole: return QByteArray::fromStdString(VmJoinPath(m_folder, row.name));
    case KindRole: return static_cast<int>(row.kind);
    default: return QVariant();
    }
}

QVariant CShellListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) return QVariant();
    if (role == Qt::DisplayRole) return VmLoadString(kColumnTitles[section]);
    if (role == Qt::TextAlignmentRole && section == SizeColumn) return int(Qt::AlignRight | Qt::AlignVCenter);
    return QVariant();
}
