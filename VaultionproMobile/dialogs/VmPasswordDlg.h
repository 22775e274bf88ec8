// The password prompt: asks for the mobile password at start-up and for the
// "Change password" command. Any non-empty password that code page 1252 can
// hold is accepted, since the keys are derived from whatever is typed; with
// rule checking on, the password rules of the application's policy apply
// too. The prompt first asks the login delay and, when a login must wait,
// shows the wait message and ends with Cancel without being shown.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"

#include <QString>

class CVaultionproMobileAppState;
class CVmSecretEdit;

class CVmPasswordDlg : public CVmDialog {
    Q_OBJECT

public:
    // The state (its password policy and login delay) outlives the prompt.
    CVmPasswordDlg(CVaultionproMobileAppState& app, bool checkRules, QWidget* parent);
    ~CVmPasswordDlg() override;

    // The typed password after OK.
    const QString& GetPassword() const { return m_password; }
    void WipePassword();

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    // Shows the broken rules; false when one is broken.
    bool CheckRules();

    CVaultionproMobileAppState& m_app;
    QString m_password;
    CVmSecretEdit* m_passwordEdit = nullptr;
    bool m_checkRules;
};
