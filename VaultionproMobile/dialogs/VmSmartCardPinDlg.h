// The prompt for a smart card's PIN: it names the card, says that the card's
// PIN is asked (not the program's password) and shows the card's warnings
// (a wrong PIN entered before, the final try). For a reader with a PIN pad of
// its own it has no field: it tells the user to type the PIN there. Any PIN
// the card may hold is taken as typed; OK stays off while the field is
// empty. Cancel goes on without the card.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"
#include "platform/crypt/SmartCardPinPrompt.h"

#include <QString>

class CVmSecretEdit;

class CVmSmartCardPinDlg : public CVmDialog {
    Q_OBJECT

public:
    CVmSmartCardPinDlg(const vmplat::crypt::SmartCardPinRequest& request, QWidget* parent);
    ~CVmSmartCardPinDlg() override;

    // The typed PIN after OK; empty for a PIN pad.
    const QString& GetPin() const { return m_pin; }
    void WipePin();

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    QString m_pin;
    // Null for a PIN pad.
    CVmSecretEdit* m_pinEdit = nullptr;
};
