/*
 * Keeps one folder's items in m_items, in the order the listing gave them, and shows them through
 * a row index: m_itemOfRow maps each row to an item and m_rowOfItem maps back. ListFolder fills
 * the items and calls SortRows, and sort() calls SortRows again and moves the persistent indexes
 * to the items' new rows. data() fills an item's size, date, type and icon on first request,
 * through mutable fields. Every change to the items or their order must rebuild both index
 * vectors.
 */
#include "VaultionproMobile/list/ShellListModel.h"

#include "VaultionproMobile/desktop/VmFileTypes.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/list/ShellListFormat.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/translation/VmTranslationJournal.h"

#include <QByteArray>
#include <QHash>

#include <algorithm>
#include <numeric>

namespace {

// Indexed by ColumnId, because headerData looks a title up by its section number, so the order
// here must follow the enum.
constexpr UINT kColumnTitles[CShellListModel::kMaxColumns] = {
    IDS_COLUMN_NAME,   IDS_COLUMN_SIZE,       IDS_COLUMN_TYPE,           IDS_COLUMN_MODIFIED,
    IDS_COLUMN_STATUS, IDS_COLUMN_ENCRYPTION, IDS_COLUMN_PASSWORD_TITLE,
};

// Other, and any value the switch does not name, falls through to ItemKind::Other.
CShellListModel::ItemKind ItemKindOf(VmEntryKind kind)
{
    switch (kind) {
    case VmEntryKind::File: return CShellListModel::ItemKind::File;
    case VmEntryKind::Folder: return CShellListModel::ItemKind::Folder;
    case VmEntryKind::Other: break;
    }
    return CShellListModel::ItemKind::Other;
}

// Maps the model's kind back to the kind the file-type lookup expects.
VmFileTypeKind TypeKindOf(CShellListModel::ItemKind kind)
{
    switch (kind) {
    case CShellListModel::ItemKind::File: return VmFileTypeKind::File;
    case CShellListModel::ItemKind::Folder: return VmFileTypeKind::Folder;
    case CShellListModel::ItemKind::Other: break;
    }
    return VmFileTypeKind::Other;
}

// Each text's place among the distinct texts, equal ones sharing it: the
// few distinct texts of a column are compared once, not once per pair of
// rows.
std::vector<std::int64_t> RanksOf(const std::vector<QString>& texts, bool (*before)(const QString&, const QString&))
{
    // The hash removes duplicate texts, so each distinct text is sorted once; the 0 is only a
    // placeholder until the ranks are set below.
    QHash<QString, std::int64_t> rank;
    for (const QString& text : texts) rank.insert(text, 0);
    QList<QString> distinct = rank.keys();
    std::sort(distinct.begin(), distinct.end(), before);
    std::int64_t place = 0;
    for (qsizetype i = 0; i < distinct.size(); ++i) {
        // The rank grows only when the previous text sorts strictly before this one, so different
        // strings that compare equal share a rank. For texts {"b","a","b"}, the sorted distinct
        // texts are a and b, ranked 0 and 1, and the keys are {1,0,1}.
        if (i > 0 && before(distinct[i - 1], distinct[i])) ++place;
        rank[distinct[i]] = place;
    }
    std::vector<std::int64_t> keys;
    keys.reserve(texts.size());
    for (const QString& text : texts) keys.push_back(rank.value(text));
    return keys;
}

// Orders as the current locale does, for texts the user reads.
bool LocaleAwareBefore(const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; }

// Orders by code point, giving the letter codes of the encryption column the same order in every
// language.
bool CodeBefore(const QString& a, const QString& b) { return QString::compare(a, b) < 0; }

}  // namespace

CShellListModel::CShellListModel(QObject* parent) : QAbstractTableModel(parent) {}

CShellListModel::~CShellListModel() = default;

// m_listing is reused as the buffer for the entries, so the names moved out of it below are left
// empty until the next listing overwrites them.
bool CShellListModel::ListFolder(const std::string& folder)
{
    std::vector<VmFolderEntry>& entries = m_listing;
    // On failure this returns before beginResetModel, so the view, the rows and m_folder stay
    // unchanged.
    if (!VmListFolder(folder, entries, VmListDetail::KindsOnly)) return false;
    beginResetModel();
    m_folder = folder;
    m_items.clear();
    m_items.reserve(entries.size());
    for (VmFolderEntry& entry : entries) {
        // Skips empty names, names starting with a dot and the engine's journal files, so these
        // never get an item.
        if (entry.name.empty() || entry.name.front() == '.' || IsVmJournalName(entry.name)) continue;
        Item& item = m_items.emplace_back();
        item.name = std::move(entry.name);
        item.kind = ItemKindOf(entry.kind);
        // When the listing already gave the size and date, the item is marked Read, so ReadDetails
        // never looks the file up again.
        if (entry.hasDetails) {
            item.details = Details::Read;
            item.bytes = entry.size;
            item.modifiedTime = entry.modified;
        }
    }
    // Sorts by the kept m_sortColumn and m_sortOrder before endResetModel, so the view first sees
    // the rows already in that order.
    SortRows();
    endResetModel();
    return true;
}

const CShellListModel::Item* CShellListModel::ItemAt(int row) const
{
    // Checks the row against the row index, not against m_items, and then maps the row to its
    // item.
    if (row < 0 || row >= static_cast<int>(m_itemOfRow.size())) return nullptr;
    return &m_items[static_cast<std::size_t>(m_itemOfRow[static_cast<std::size_t>(row)])];
}

CShellListModel::Item* CShellListModel::ItemAt(int row)
{
    return const_cast<Item*>(static_cast<const CShellListModel*>(this)->ItemAt(row));
}

// Const but writes the mutable fields. It runs once per item, because both Read and Missing stop
// any later lookup.
void CShellListModel::ReadDetails(const Item& item) const
{
    if (item.details != Details::Unread) return;
    VmFolderEntry entry;
    // An item gone since the listing keeps its row, without size and date.
    if (!VmStatEntry(VmJoinPath(m_folder, item.name), entry)) {
        item.details = Details::Missing;
        return;
    }
    item.details = Details::Read;
    item.bytes = entry.size;
    item.modifiedTime = entry.modified;
}

// Static because it uses only the item's name and kind. The type and icon are copied into the item
// and kept there.
void CShellListModel::ReadType(const Item& item)
{
    if (item.typeRead) return;
    const VmFileType& type = VmFileTypeOf(QString::fromUtf8(item.name), TypeKindOf(item.kind));
    item.type = type.name;
    item.icon = type.icon;
    item.typeRead = true;
}

// Returns one key per item in m_items order, not in row order. SortRows compares items by these
// numbers only.
std::vector<std::int64_t> CShellListModel::SortKeys() const
{
    std::vector<std::int64_t> keys;
    keys.reserve(m_items.size());
    const auto texts = [this](auto text) {
        std::vector<QString> values;
        values.reserve(m_items.size());
        for (const Item& item : m_items) values.push_back(text(item));
        return values;
    };
    switch (m_sortColumn) {
    case SizeColumn:
        // Folders and items that are unread or missing keep bytes at 0, so they sort as empty
        // files.
        for (const Item& item : m_items) keys.push_back(static_cast<std::int64_t>(item.bytes));
        return keys;
    case ModifiedColumn:
        for (const Item& item : m_items) keys.push_back(item.modifiedTime);
        return keys;
    case TypeColumn: return RanksOf(texts([](const Item& item) { return item.type; }), LocaleAwareBefore);
    case StatusColumn: {
        // The texts follow the language, which may have changed since the
        // last sort.
        QHash<UINT, QString> statusTexts;
        // statusTexts loads each status id's string once per sort; id 0 gives an empty text.
        return RanksOf(texts([&](const Item& item) {
                           auto found = statusTexts.find(item.statusId);
                           if (found == statusTexts.end())
                               found = statusTexts.insert(item.statusId,
                                                          item.statusId ? VmLoadString(item.statusId) : QString());
                           return *found;
                       }),
                       LocaleAwareBefore);
    }
    case EncryptionColumn: return RanksOf(texts([](const Item& item) { return item.letters; }), CodeBefore);
    case PasswordTitleColumn: return RanksOf(texts([](const Item& item) { return item.title; }), LocaleAwareBefore);
    // Covers NameColumn and any column number that is out of range. The item's position is its
    // key, so the listing order is kept.
    default:
        // The items are in name order.
        for (std::size_t i = 0; i < m_items.size(); ++i) keys.push_back(static_cast<std::int64_t>(i));
        return keys;
    }
}

void CShellListModel::SortRows()
{
    // Sorting by what is read when asked reads it for every item first.
    if (m_sortColumn == SizeColumn || m_sortColumn == ModifiedColumn) {
        // SortKeys reads bytes, modifiedTime and type directly, so these must be filled for every
        // item first, not only for the rows in view.
        for (const Item& item : m_items) ReadDetails(item);
    } else if (m_sortColumn == TypeColumn) {
        for (const Item& item : m_items) ReadType(item);
    }
    const std::vector<std::int64_t> keys = SortKeys();
    const bool ascending = m_sortOrder == Qt::AscendingOrder;
    // Items of equal value stay in name order, which is their own.
    const auto before = [&](int a, int b) {
        const bool aFolder = m_items[static_cast<std::size_t>(a)].kind == ItemKind::Folder;
        // A folder goes before a file in both orders, because this test does not look at
        // ascending.
        if (aFolder != (m_items[static_cast<std::size_t>(b)].kind == ItemKind::Folder)) return aFolder;
        const std::int64_t keyA = keys[static_cast<std::size_t>(a)];
        const std::int64_t keyB = keys[static_cast<std::size_t>(b)];
        if (keyA != keyB) return ascending ? keyA < keyB : keyA > keyB;
        // Equal keys are decided by item index. In descending order this is reversed: two 4 KB
        // files at items 2 and 5 come out with item 5 first.
        return ascending ? a < b : a > b;
    };
    m_itemOfRow.resize(m_items.size());
    // Starts from the identity order. If the comparison already holds for it, the sort below is
    // skipped.
    std::iota(m_itemOfRow.begin(), m_itemOfRow.end(), 0);
    // A listing comes in name order, often the order wanted.
    if (!std::is_sorted(m_itemOfRow.begin(), m_itemOfRow.end(), before))
        std::sort(m_itemOfRow.begin(), m_itemOfRow.end(), before);
    // Rebuilds the inverse map, which FindRow and sort() need.
    m_rowOfItem.resize(m_items.size());
    for (std::size_t row = 0; row < m_itemOfRow.size(); ++row)
        m_rowOfItem[static_cast<std::size_t>(m_itemOfRow[row])] = static_cast<int>(row);
}

void CShellListModel::sort(int column, Qt::SortOrder order)
{
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The persistent indexes are turned into item numbers before the sort, because their rows are
    // about to change meaning.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> items;
    items.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before) items.push_back(m_itemOfRow[static_cast<std::size_t>(index.row())]);
    m_sortColumn = column;
    m_sortOrder = order;
    SortRows();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int item = items[static_cast<std::size_t>(i)];
        // Each index moves to its item's new row and keeps its column.
        after.append(index(m_rowOfItem[static_cast<std::size_t>(item)], before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

bool CShellListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant& value, int role)
{
    // Only the horizontal header's alignment is stored; any other role or orientation is refused
    // with false.
    if (orientation != Qt::Horizontal || role != Qt::TextAlignmentRole || section < 0 || section >= kMaxColumns)
        return false;
    // Keeps only the horizontal bits. data() and headerData add AlignVCenter back.
    m_alignment[section] = value.toInt() & Qt::AlignHorizontal_Mask;
    emit headerDataChanged(orientation, section, section);
    // dataChanged is sent only when rows exist and the column is shown, so index(rowCount() - 1,
    // section) is a valid index.
    if (!m_items.empty() && section < m_columns)
        emit dataChanged(index(0, section), index(rowCount() - 1, section), {Qt::TextAlignmentRole});
    return true;
}

void CShellListModel::SetPasswordTitleColumn(bool shown)
{
    beginResetModel();
    // The password-title column is last, so hiding it drops only the highest column. A reset is
    // needed because the column count changes.
    m_columns = shown ? kMaxColumns : kMaxColumns - 1;
    endResetModel();
}

CShellListModel::ItemKind CShellListModel::GetKind(int row) const
{
    const Item* item = ItemAt(row);
    return item ? item->kind : ItemKind::Other;
}

std::string CShellListModel::GetPath(int row) const
{
    const Item* item = ItemAt(row);
    return item ? VmJoinPath(m_folder, item->name) : std::string();
}

std::string CShellListModel::GetName(int row) const
{
    const Item* item = ItemAt(row);
    return item ? item->name : std::string();
}

// A binary search using std::string's operator<, so it depends on m_items being in ascending byte
// order of name. The item found is then mapped to its current row.
int CShellListModel::FindRow(const std::string& name) const
{
    const auto found = std::lower_bound(m_items.begin(), m_items.end(), name,
                                        [](const Item& item, const std::string& wanted) { return item.name < wanted; });
    if (found == m_items.end() || found->name != name) return -1;
    return m_rowOfItem[static_cast<std::size_t>(found - m_items.begin())];
}

void CShellListModel::SetVaultionColumns(int row, const VmVaultionColumns& columns)
{
    Item* item = ItemAt(row);
    if (item == nullptr) return;
    item->statusId = columns.statusId;
    // The few distinct texts are shared by all rows: a new listing frees
    // none of them.
    if (columns.setsLetters) item->letters = *m_letterTexts.insert(columns.letters);
    item->colour = columns.colour;
    // hasState is never reset on an item; only a new listing gives fresh items, with hasState
    // false.
    item->hasState = true;
    EmitRowChanged(row);
}

bool CShellListModel::HasState(int row) const
{
    const Item* item = ItemAt(row);
    return item != nullptr && item->hasState;
}

bool CShellListModel::RefreshEntry(int row)
{
    Item* item = ItemAt(row);
    if (item == nullptr) return false;
    VmFolderEntry entry;
    // An item that has disappeared loses its row, so the rows below it move up by one for the
    // caller.
    if (!VmStatEntry(VmJoinPath(m_folder, item->name), entry)) {
        RemoveRow(row);
        return false;
    }
    item->details = Details::Read;
    item->bytes = entry.size;
    item->modifiedTime = entry.modified;
    EmitRowChanged(row);
    return true;
}

void CShellListModel::SetPasswordTitle(int row, const QString& title)
{
    Item* item = ItemAt(row);
    if (item == nullptr) return;
    item->title = title;
    EmitRowChanged(row);
}

// Covers every column currently shown, including the password title when it is on.
void CShellListModel::EmitRowChanged(int row) { emit dataChanged(index(row, 0), index(row, m_columns - 1)); }

void CShellListModel::RemoveRow(int row)
{
    // The caller must pass an existing row; every caller checks it with ItemAt first.
    const int item = m_itemOfRow[static_cast<std::size_t>(row)];
    beginRemoveRows(QModelIndex(), row, row);
    // Erasing the item lowers the index of every later item by one, which the loop below applies
    // to the row map.
    m_items.erase(m_items.begin() + item);
    m_itemOfRow.erase(m_itemOfRow.begin() + row);
    // The items after it move up by one, in the name order and in the rows.
    for (int& other : m_itemOfRow) {
        if (other > item) --other;
    }
    m_rowOfItem.resize(m_items.size());
    // Rebuilds the inverse map. For example, rows [3,1,0,2] with row 1 removed become [2,0,1], and
    // m_rowOfItem becomes [1,2,0].
    for (std::size_t at = 0; at < m_itemOfRow.size(); ++at)
        m_rowOfItem[static_cast<std::size_t>(m_itemOfRow[at])] = static_cast<int>(at);
    endRemoveRows();
}

int CShellListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: any valid parent has no children.
    return parent.isValid() ? 0 : static_cast<int>(m_itemOfRow.size());
}

int CShellListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_columns; }

QVariant CShellListModel::data(const QModelIndex& index, int role) const
{
    const Item* item = index.isValid() ? ItemAt(index.row()) : nullptr;
    if (item == nullptr) return QVariant();
    const Item& row = *item;
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NameColumn: return QString::fromUtf8(row.name);
        case SizeColumn:
            ReadDetails(row);
            // Folders, and items whose lookup failed, show an empty size.
            if (row.kind == ItemKind::Folder || row.details != Details::Read) return QString();
            return VmFormatSizeKb(row.bytes);
        case TypeColumn: ReadType(row); return row.type;
        case ModifiedColumn:
            ReadDetails(row);
            return row.details == Details::Read ? VmFormatModified(row.modifiedTime) : QString();
        // The string is loaded on each call, so a change of language shows at the next repaint.
        case StatusColumn: return row.statusId == 0 ? QString() : VmLoadString(row.statusId);
        case EncryptionColumn: return row.letters;
        case PasswordTitleColumn: return row.title;
        default: return QVariant();
        }
    case Qt::DecorationRole:
        if (index.column() != NameColumn) return QVariant();
        ReadType(row);
        return row.icon;
    case Qt::ForegroundRole: return row.colour.isValid() ? QVariant(row.colour) : QVariant();
    case Qt::TextAlignmentRole:
        return index.column() < kMaxColumns ? QVariant(m_alignment[index.column()] | Qt::AlignVCenter) : QVariant();
    // The path is returned as raw bytes, not decoded to text, so names that are not valid text
    // survive the round trip.
    case PathRole: return QByteArray::fromStdString(VmJoinPath(m_folder, row.name));
    case KindRole: return static_cast<int>(row.kind);
    default: return QVariant();
    }
}

QVariant CShellListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections past m_columns, such as a hidden password-title column, return an empty QVariant.
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns) return QVariant();
    if (role == Qt::DisplayRole) return VmLoadString(kColumnTitles[section]);
    if (role == Qt::TextAlignmentRole) return int(m_alignment[section] | Qt::AlignVCenter);
    return QVariant();
}
