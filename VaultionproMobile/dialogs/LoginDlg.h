// The user-list login dialog: a password alone (the short page) or a user
// name picked from a list and a password (the full page), with an Options
// button that switches between the two. No road of the program shows it;
// it is offered for deployments that log users in by name.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"

#include <QString>
#include <QStringList>

#include <string>
#include <vector>

class QPushButton;
class QWidget;
class CLoginFullPageDlg;
class CLoginShortPageDlg;

class CLoginDlg : public CVmDialog {
    Q_OBJECT

public:
    explicit CLoginDlg(QWidget* owner);
    ~CLoginDlg() override;

    void SetFullPageShown(bool shown) { m_fullPageShown = shown; }
    bool IsFullPageShown() const { return m_fullPageShown; }
    void SetOptionsButtonShown(bool shown) { m_optionsButtonShown = shown; }
    bool IsOptionsButtonShown() const { return m_optionsButtonShown; }

    // UTF-8 names.
    void SetUserList(const std::vector<std::string>& names);
    const QString& GetUserName() const { return m_userName; }
    // The password's Windows-1252 bytes (OK refused any other).
    CVmPasswordBytes GetPassword() const;

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    void ShowPage(QWidget* page);
    // The current page's fields into the dialog's.
    void ReadCurrentPage();
    // Empties both pages' password fields once the password is read.
    void WipePagePasswords();
    void OnOptions();

    CLoginShortPageDlg* m_shortPage = nullptr;
    CLoginFullPageDlg* m_fullPage = nullptr;
    QWidget* m_currentPage = nullptr;
    QWidget* m_holder = nullptr;
    QPushButton* m_options = nullptr;
    bool m_fullPageShown = false;
    bool m_optionsButtonShown = true;
    QString m_userName;
    QString m_password;
    QStringList m_userList;
};
