#include "VaultionproMobile/VmDialog.h"

#include "VaultionproMobile/VmDialogSeam.h"

#include <QCloseEvent>

CVmDialog::CVmDialog(QWidget* parent) : QDialog(parent) {}

CVmDialog::~CVmDialog() = default;

int CVmDialog::DoModal()
{
    m_ended = false;
    setResult(IDCANCEL);
    OnInitDialog();
    if (m_ended) return result();
    return CVmDialogSeam::Current().RunModal(*this);
}

void CVmDialog::EndDialog(int result)
{
    m_ended = true;
    done(result);
}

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
