/*
 * Lists the applications found for one file and returns the chosen one. The constructor builds the
 * prompt, the list, a hidden "none" label and OK/Cancel. OnInitDialog looks the applications up
 * and fills the list in the same order as m_applications, which lets GetChosen map the current row
 * back to an entry. OK, whether by button, Enter or double-click, ends the dialog only while a row
 * is current.
 */
#include "VaultionproMobile/dialogs/VmOpenWithDlg.h"

#include "VaultionproMobile/desktop/VmDesktopApps.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QDialogButtonBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QIcon IconOfApplication(const VmDesktopEntry& application)
{
    // No icon name gives an empty icon. An absolute path is loaded as a file, and any other name
    // is looked up in the icon theme.
    if (application.icon.isEmpty()) return QIcon();
    if (QFileInfo(application.icon).isAbsolute()) return QIcon(application.icon);
    return QIcon::fromTheme(application.icon);
}

}  // namespace

CVmOpenWithDlg::CVmOpenWithDlg(const std::string& path, QWidget* parent) : CVmDialog(parent), m_path(path)
{
    setObjectName(QStringLiteral("openWith"));
    setWindowTitle(VmLoadString(IDS_OPEN_WITH_CAPTION));
    auto* layout = new QVBoxLayout(this);
    auto* prompt = new QLabel(VmFormatString(IDS_OPEN_WITH_PROMPT, VmFileNameOf(path).c_str()), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    // Plain text, so a file name with markup characters shows as typed.
    prompt->setTextFormat(Qt::PlainText);
    layout->addWidget(prompt);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("applications"));
    layout->addWidget(m_list);
    // In place of the list when it would be empty; a label wraps its text,
    // where a list's row would cut it at the list's edge.
    m_none = new QLabel(VmLoadString(IDS_OPEN_WITH_NONE), this);
    m_none->setObjectName(QStringLiteral("none"));
    m_none->setWordWrap(true);
    m_none->setTextFormat(Qt::PlainText);
    m_none->hide();
    layout->addWidget(m_none);
    layout->addWidget(NewButtonBox(true));
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    resize(360, 320);
}

CVmOpenWithDlg::~CVmOpenWithDlg() = default;

void CVmOpenWithDlg::OnInitDialog()
{
    m_applications = VmFindApplicationsFor(m_path);
    for (const VmDesktopEntry& application : m_applications)
        new QListWidgetItem(IconOfApplication(application), application.name, m_list);
    if (m_applications.empty()) {
        m_list->hide();
        m_none->show();
        // The space the list took goes: the dialog keeps its width and
        // takes the height its wrapped texts need at that width.
        layout()->activate();
        // After layout()->activate(), heightForWidth is used when the wrapped labels make the
        // layout height-for-width; otherwise the size hint's height serves.
        resize(width(), hasHeightForWidth() ? heightForWidth(width()) : sizeHint().height());
    } else {
        // The first application starts out chosen, so OK works without a click.
        m_list->setCurrentRow(0);
    }
    // OK is found by the name NewButtonBox gave it and stays off when there are no applications.
    if (QPushButton* ok = findChild<QPushButton*>(QString::number(IDOK))) ok->setEnabled(!m_applications.empty());
}

const VmDesktopEntry* CVmOpenWithDlg::GetChosen() const
{
    const int row = m_list->currentRow();
    // currentRow is -1 when nothing is current, and the upper bound keeps the row inside
    // m_applications.
    if (row < 0 || static_cast<std::size_t>(row) >= m_applications.size()) return nullptr;
    return &m_applications[static_cast<std::size_t>(row)];
}

void CVmOpenWithDlg::OnOK()
{
    // Without a chosen application the dialog stays open rather than ending with IDOK.
    if (GetChosen() == nullptr) return;
    CVmDialog::OnOK();
}
