/*
 * Implements the address box as an editable combo box whose edit field shows the current path and
 * whose list is rebuilt from the drive roots each time it opens. Each item keeps its root's raw
 * bytes under a private data role beside the shown text, so a picked drive yields the exact bytes.
 * GetPath hands back the stored bytes while the text is unchanged. Enter is caught both by the
 * box's own key handler and by a filter on its edit field, and each emits Executed; picking an
 * item emits DrivePicked.
 */
#include "VaultionproMobile/frame/PvComboBox.h"

#include "VaultionproMobile/desktop/VmDrives.h"
#include "VaultionproMobile/desktop/VmPathText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

// The root's path bytes, which need not be UTF-8.
constexpr int kPathRole = Qt::UserRole + 1;

// Remote drives get the network icon; every other kind gets the plain drive icon.
QAbstractFileIconProvider::IconType IconOf(VmDriveKind kind)
{
    return kind == VmDriveKind::Remote ? QAbstractFileIconProvider::Network : QAbstractFileIconProvider::Drive;
}

}  // namespace

CPvComboBox::CPvComboBox(QWidget* parent) : QComboBox(parent)
{
    setObjectName(QStringLiteral("1005"));
    setEditable(true);
    setInsertPolicy(QComboBox::NoInsert);
    setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    setMinimumContentsLength(40);
    // Keys typed into the edit field reach it directly, so this filter is what lets Enter there
    // emit Executed.
    lineEdit()->installEventFilter(this);
    // Qt emits activated only when the user picks an item, so the setCurrentIndex call in
    // FillDrives never emits DrivePicked.
    connect(this, qOverload<int>(&QComboBox::activated), this, [this] { emit DrivePicked(); });
}

CPvComboBox::~CPvComboBox() = default;

bool CPvComboBox::InitSystemImageList()
{
    m_icons = std::make_unique<QFileIconProvider>();
    // The provider is kept even when it has no drive icon, so FillDrives still asks it and may get
    // empty icons.
    return !m_icons->icon(QAbstractFileIconProvider::Drive).isNull();
}

void CPvComboBox::FillDrives()
{
    setUpdatesEnabled(false);
    // Clearing the items empties the edit text, so the typed text is saved here and restored after
    // the refill.
    const QString typed = currentText();
    clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    for (const VmDrive& drive : VmListDrives()) {
        const QIcon icon = m_icons ? m_icons->icon(IconOf(drive.kind)) : QIcon();
        addItem(icon, VmPathText(drive.root));
        // The display text need not map back to the bytes, so the root itself is stored under
        // kPathRole and read by GetSelectedPath.
        setItemData(count() - 1, QByteArray::fromStdString(drive.root), kPathRole);
    }
    QApplication::restoreOverrideCursor();
    // No item is current after a refill, so GetSelectedPath returns false until the user picks
    // one.
    setCurrentIndex(-1);
    setEditText(typed);
    setUpdatesEnabled(true);
    update();
}

bool CPvComboBox::GetSelectedPath(std::string& path) const
{
    if (currentIndex() < 0) return false;
    const QVariant root = itemData(currentIndex(), kPathRole);
    if (!root.isValid()) return false;
    path = root.toByteArray().toStdString();
    // An item whose stored root is empty also counts as nothing picked.
    return !path.empty();
}

void CPvComboBox::showPopup()
{
    // Refilled on every opening, so drives that appeared or vanished since the last one are listed
    // correctly.
    FillDrives();
    QComboBox::showPopup();
}

void CPvComboBox::SetPath(const std::string& path)
{
    m_path = path;
    setEditText(VmPathText(path));
}

bool CPvComboBox::GetPath(std::string& path) const
{
    const QString text = currentText();
    // If the text still equals how m_path was shown, the stored bytes are returned unchanged even
    // when they are not UTF-8; any edit goes through VmPathOfText, which can refuse the text.
    if (text != VmPathText(m_path)) return VmPathOfText(text, path);
    path = m_path;
    return true;
}

namespace {

bool IsEnter(const QKeyEvent* event) { return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter; }

}  // namespace

void CPvComboBox::keyPressEvent(QKeyEvent* event)
{
    if (IsEnter(event)) {
        // Accepting and returning keeps the base class from also acting on Enter.
        event->accept();
        emit Executed();
        return;
    }
    QComboBox::keyPressEvent(event);
}

bool CPvComboBox::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::KeyPress && IsEnter(static_cast<QKeyEvent*>(event))) {
        emit Executed();
        // Returning true stops the edit field from handling Enter as well, so Executed is emitted
        // once per press.
        return true;
    }
    return QComboBox::eventFilter(watched, event);
}
