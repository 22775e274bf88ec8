#include "VaultionproMobile/dialogs/VmSecretEdit.h"

#include "VaultionproMobile/session/VmPasswordBytes.h"

#include <QSignalBlocker>

CVmSecretEdit::CVmSecretEdit(QWidget* parent) : QLineEdit(parent) { setEchoMode(QLineEdit::Password); }

CVmSecretEdit::~CVmSecretEdit()
{
    // Its dialog may be half gone already: nobody is told of the last wipe.
    const QSignalBlocker quiet(this);
    Wipe();
}

void CVmSecretEdit::Wipe()
{
    // Shares the field's storage, which is this copy's alone once the field
    // lets go of it.
    QString typed = text();
    setText(QString());
    VmWipeText(typed);
}
