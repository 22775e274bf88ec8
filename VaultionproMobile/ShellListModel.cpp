/*
 * Holds one folder's entries as Row records, filled by ListFolder and ordered by SortRows.
 * m_rowOfName maps each raw name to its row index, so a state that arrives by name finds its row.
 * Every reorder, by a new listing or by sort, rebuilds that index, and sort also moves persistent
 * indexes by name so the view's selection follows its items. The encryption columns, title and
 * colour are written later, each write announcing a change of the whole row. Hiding the title
 * column only changes the column count.
 */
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

// Title string ids in ColumnId order, one for each column, including the password title.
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
    // The folder is read before the reset, so a failed read leaves the old rows and folder
    // untouched.
    if (!VmListFolder(folder, entries)) return false;
    beginResetModel();
    m_folder = folder;
    m_rows.clear();
    m_rowOfName.clear();
    m_rows.reserve(entries.size());
    for (const VmFolderEntry& entry : entries) {
        // Nameless entries, dot-files and journal files are skipped; entries a, .x and b give two
        // rows.
        if (entry.name.empty() || entry.name.front() == '.' || IsVmJournalName(entry.name)) continue;
        Row row;
        row.name = entry.name;
        row.kind = KindOf(entry.kind);
        row.displayName = QString::fromUtf8(entry.name);
        const VmFileType& type = VmFileTypeOf(row.displayName, TypeKindOf(entry.kind));
        row.type = type.name;
        row.icon = type.icon;
        if (entry.kind != VmEntryKind::Folder) {
            row.size = VmFormatSizeKb(entry.size);
            row.bytes = entry.size;
        }
        row.modified = VmFormatModified(entry.modified);
        row.modifiedTime = entry.modified;
        m_rows.push_back(std::move(row));
    }
    SortRows();
    endResetModel();
    return true;
}

int CShellListModel::Compare(const Row& a, const Row& b) const
{
    // order uses less-than alone to give -1, 0 or 1, so it serves both the unsigned byte count and
    // the signed time.
    const auto order = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
    switch (m_sortColumn) {
    case SizeColumn: return order(a.bytes, b.bytes);
    // Shown texts compare by locale, the letters by plain code units, and names as raw bytes.
    case TypeColumn: return QString::localeAwareCompare(a.type, b.type);
    case ModifiedColumn: return order(a.modifiedTime, b.modifiedTime);
    // Status compares by its loaded text, not its id, so the order follows the current language.
    case StatusColumn: return QString::localeAwareCompare(StatusText(a.statusId), StatusText(b.statusId));
    case EncryptionColumn: return QString::compare(a.letters, b.letters);
    case PasswordTitleColumn: return QString::localeAwareCompare(a.title, b.title);
    default: return a.name.compare(b.name);
    }
}

const QString& CShellListModel::StatusText(UINT id) const
{
    const auto found = m_statusTexts.find(id);
    if (found != m_statusTexts.end()) return found->second;
    // Id 0 means no status yet and caches an empty text without loading anything; the cache is
    // mutable because Compare is const.
    return m_statusTexts.emplace(id, id ? VmLoadString(id) : QString()).first->second;
}

void CShellListModel::SortRows()
{
    // The texts follow the language, which may have changed since the last
    // sort.
    m_statusTexts.clear();
    std::stable_sort(m_rows.begin(), m_rows.end(), [this](const Row& a, const Row& b) {
        const bool aFolder = a.kind == ItemKind::Folder;
        // Folders go first in both directions because this test comes before the direction is
        // applied.
        if (aFolder != (b.kind == ItemKind::Folder)) return aFolder;
        int compared = Compare(a, b);
        // Ties fall back to byte-wise name order before the direction is applied, so a descending
        // sort also reverses the names of equal rows.
        if (compared == 0) compared = a.name.compare(b.name);
        return m_sortOrder == Qt::AscendingOrder ? compared < 0 : compared > 0;
    });
    IndexNames();
}

void CShellListModel::IndexNames()
{
    m_rowOfName.clear();
    // emplace keeps the first row when a name occurs twice.
    for (std::size_t row = 0; row < m_rows.size(); ++row) m_rowOfName.emplace(m_rows[row].name, static_cast<int>(row));
}

void CShellListModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // Persistent indexes, which hold the view's selection and current item, are remembered by name
    // before the reorder and moved to that name's new row afterwards.
    const QModelIndexList before = persistentIndexList();
    std::vector<std::string> names;
    names.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) names.push_back(m_rows[static_cast<std::size_t>(index.row())].name);
    m_sortColumn = column;
    m_sortOrder = order;
    SortRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i)
        after.append(index(FindRow(names[static_cast<std::size_t>(i)]), before[i].column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool CShellListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Only the alignment of horizontal sections is stored; any other role or orientation is
    // refused, leaving the base behaviour.
    if (orientation != Qt::Horizontal || role != Qt::TextAlignmentRole || section < 0 || section >= kMaxColumns)
        return false;
    // Vertical bits are dropped and AlignVCenter is added when read, so AlignRight|AlignTop is
    // kept as AlignRight.
    m_alignment[section] = value.toInt() & Qt::AlignHorizontal_Mask;
    emit headerDataChanged(orientation, section, section);
    // A hidden column still keeps its alignment, but only a shown column with rows has cells to
    // repaint.
    if (!m_rows.empty() && section < m_columns)
        emit dataChanged(index(0, section), index(rowCount() - 1, section), {Qt::TextAlignmentRole});
    return true;
}

void CShellListModel::SetPasswordTitleColumn(bool shown)
{
    beginResetModel();
    // The password title is the last column, so hiding it is just one column less: seven or six.
    m_columns = shown ? kMaxColumns : kMaxColumns - 1;
    endResetModel();
}

CShellListModel::ItemKind CShellListModel::GetKind(int row) const
{
    // Rows out of range read as Other, so IsFileItem and IsFolderItem both reject them.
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
    // Letters change only when the columns carry them; the status, the colour and the set mark
    // always change.
    if (columns.setsLetters) item.letters = columns.letters;
    item.colour = columns.colour;
    item.hasState = true;
    EmitRowChanged(row);
}

bool CShellListModel::HasState(int row) const
{
    return row >= 0 && row < static_cast<int>(m_rows.size()) && m_rows[static_cast<std::size_t>(row)].hasState;
}

bool CShellListModel::RefreshEntry(int row)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return false;
    Row& item = m_rows[static_cast<std::size_t>(row)];
    VmFolderEntry entry;
    if (!VmStatEntry(VmJoinPath(m_folder, item.name), entry)) return false;
    if (entry.kind != VmEntryKind::Folder) {
        item.size = VmFormatSizeKb(entry.size);
        item.bytes = entry.size;
    }
    item.modified = VmFormatModified(entry.modified);
    item.modifiedTime = entry.modified;
    EmitRowChanged(row);
    return true;
}

void CShellListModel::SetPasswordTitle(int row, const QString& title)
{
    if (row < 0 || row >= static_cast<int>(m_rows.size())) return;
    m_rows[static_cast<std::size_t>(row)].title = title;
    EmitRowChanged(row);
}

// Covers every shown column, so the status colour repaints the whole row.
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
        // The status text is loaded when asked for, so it follows the current language.
        case StatusColumn: return row.statusId == 0 ? QString() : VmLoadString(row.statusId);
        case EncryptionColumn: return row.letters;
        case PasswordTitleColumn: return row.title;
        default: return QVariant();
        }
    case Qt::DecorationRole: return index.column() == NameColumn ? QVariant(row.icon) : QVariant();
    case Qt::ForegroundRole: return row.colour.isValid() ? QVariant(row.colour) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() < kMaxColumns ? QVariant(m_alignment[index.column()] | Qt::AlignVCenter) : QVariant();
    // PathRole gives the full path as raw bytes, so a name that is not valid UTF-8 keeps its exact
    // bytes.
    case PathRole: return QByteArray::fromStdString(VmJoinPath(m_folder, row.name));
    case KindRole: return static_cast<int>(row.kind);
    default: return QVariant();
    }
}

QVariant CShellListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) return QVariant();
    if (role == Qt::DisplayRole) return VmLoadString(kColumnTitles[section]);
    if (role == Qt::TextAlignmentRole) return int(m_alignment[section] | Qt::AlignVCenter);
    return QVariant();
}
