/*
 * Gives every dialog the same run: DoModal resets the ended flag, calls OnInitDialog and only then
 * hands the dialog to the seam, so a dialog that calls EndDialog while initialising is never
 * shown. QDialog's accept and reject and the close button all lead into OnOK and OnCancel. The
 * helpers build the shared button box and the icon-beside-fields layout.
 */
#include "VaultionproMobile/dialogs/VmDialog.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

CVmDialog::CVmDialog(QWidget* parent) : QDialog(parent) {}

CVmDialog::~CVmDialog() = default;

int CVmDialog::DoModal()
{
    m_ended = false;
    // IDCANCEL is the result a dialog keeps when nothing sets another.
    setResult(IDCANCEL);
    OnInitDialog();
    if (m_ended) return result();
    return CVmDialogSeam::Current().RunModal(*this);
}

void CVmDialog::EndDialog(int result)
{
    m_ended = true;
    // done records the result and hides the dialog; the flag tells DoModal that the dialog ended
    // during initialisation.
    done(result);
}

// Enter on the default button and Escape reach accept and reject. An override of OnOK or OnCancel
// that returns without calling EndDialog keeps the dialog open.
void CVmDialog::accept() { OnOK(); }

void CVmDialog::reject() { OnCancel(); }

void CVmDialog::OnOK() { EndDialog(IDOK); }

void CVmDialog::OnCancel() { EndDialog(IDCANCEL); }

void CVmDialog::closeEvent(QCloseEvent* event)
{
    // The window's close button is the Cancel reaction, as on the system the
    // design comes from; a dialog that ignores Cancel stays open.
    event->ignore();
    OnCancel();
}

QDialogButtonBox* CVmDialog::NewButtonBox(bool withCancel)
{
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(VmLoadString(IDS_OK), QDialogButtonBox::AcceptRole);
    // Buttons are named by their result numbers, so dialogs can find OK again with findChild and
    // QString::number(IDOK).
    ok->setObjectName(QString::number(IDOK));
    ok->setDefault(true);
    if (withCancel) {
        QPushButton* cancel = buttons->addButton(VmLoadString(IDS_CANCEL), QDialogButtonBox::RejectRole);
        cancel->setObjectName(QString::number(IDCANCEL));
    }
    connect(buttons, &QDialogButtonBox::accepted, this, &CVmDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CVmDialog::reject);
    return buttons;
}

QLabel* CVmDialog::NewIconLabel(UINT iconId)
{
    auto* icon = new QLabel(this);
    icon->setPixmap(QPixmap::fromImage(VmLoadIconImage(iconId)));
    icon->setAlignment(Qt::AlignTop);
    return icon;
}

void CVmDialog::LayOutBesideIcon(UINT iconId, QLayout* fields, QDialogButtonBox* buttons)
{
    auto* body = new QHBoxLayout;
    body->addWidget(NewIconLabel(iconId));
    body->addLayout(fields, 1);
    // Constructing the box with this installs it as the dialog's layout, so a dialog calls this
    // once.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(body);
    layout->addWidget(buttons);
}

bool CVmDialog::EndIfLoginMustWait(CVaultionproMobileAppState& app)
{
    if (app.GetLoginDelay().CanLogin()) return false;
    app.GetLoginDelay().ShowWaitMessage();
    EndDialog(IDCANCEL);
    return true;
}
