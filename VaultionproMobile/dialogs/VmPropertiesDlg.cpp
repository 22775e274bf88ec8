/*
 * Formats permission bits and shows an item's properties as a read-only form. Each value is a
 * selectable label captioned from the string table, and an OK button ends the dialog.
 */
#include "VaultionproMobile/dialogs/VmPropertiesDlg.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QString VmPermissionText(unsigned mode)
{
    QString bits;
    // Shifts of 6, 3 and 0 give owner, group and others. For example, mode 0100750 gives rwx, r-x
    // and ---; masked to 07777 and printed as four octal digits, it reads "rwxr-x--- (0750)".
    for (int shift = 6; shift >= 0; shift -= 3) {
        bits += (mode >> shift) & 4 ? QLatin1Char('r') : QLatin1Char('-');
        bits += (mode >> shift) & 2 ? QLatin1Char('w') : QLatin1Char('-');
        bits += (mode >> shift) & 1 ? QLatin1Char('x') : QLatin1Char('-');
    }
    return QStringLiteral("%1 (%2)").arg(bits).arg(mode & 07777, 4, 8, QLatin1Char('0'));
}

CVmPropertiesDlg::CVmPropertiesDlg(const VmItemProperties& properties, QWidget* parent) : CVmDialog(parent)
{
    setObjectName(QStringLiteral("properties"));
    setWindowTitle(VmFormatString(IDS_PROP_TITLE, properties.name.toUtf8().constData()));
    auto* form = new QFormLayout;
    const std::pair<UINT, QString> rows[] = {
        {IDS_PROP_NAME, properties.name},
        {IDS_PROP_TYPE, properties.type},
        {IDS_PROP_FOLDER, properties.folder},
        {IDS_PROP_SIZE, properties.size},
        {IDS_PROP_MODIFIED, properties.modified},
        {IDS_PROP_ACCESSED, properties.accessed},
        {IDS_PROP_PERMISSIONS, properties.permissions},
        {IDS_PROP_ENCRYPTION, properties.encryption},
    };
    for (const auto& [id, value] : rows) {
        // A folder has no encryption state of its own.
        if (id == IDS_PROP_ENCRYPTION && value.isEmpty()) continue;
        auto* text = new QLabel(value, this);
        // Each label is named by its string id, so a row can be found again by number.
        text->setObjectName(QString::number(id));
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(VmLoadString(id), text);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setText(VmLoadString(IDS_OK));
    // QDialog::accept is virtual, so OK reaches CVmDialog::accept and ends through OnOK with IDOK.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

CVmPropertiesDlg::~CVmPropertiesDlg() = default;
