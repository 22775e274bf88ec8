// The key-set dialog: the user picks a user name of the key repository and
// types that key set's password, to reach the company's keys. Like the
// password prompt it first asks the login delay. Run again after a wrong
// password, it shows the name and the password typed last.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"

#include <QString>
#include <QStringList>

class CVaultionproMobileAppState;
class CVmSecretEdit;
class QComboBox;

class CKeySetAccessDlg : public CVmDialog {
    Q_OBJECT

public:
    // The state (its login delay) outlives the dialog.
    CKeySetAccessDlg(CVaultionproMobileAppState& app, QWidget* parent);
    ~CKeySetAccessDlg() override;

    void SetUserNames(const QStringList& names);
    void SetUserName(const QString& name) { m_userName = name; }
    const QString& GetUserName() const { return m_userName; }
    // The password's Windows-1252 bytes (OK refused any other).
    CVmPasswordBytes GetPassword() const;
    void SetPassword(const QString& password) { m_password = password; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    CVaultionproMobileAppState& m_app;
    QString m_userName;
    QString m_password;
    QStringList m_userNames;
    QComboBox* m_userNameBox = nullptr;
    CVmSecretEdit* m_passwordEdit = nullptr;
};
