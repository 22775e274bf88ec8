// The two pages of the user-list login dialog: the short page asks for the
// password alone, the full page for a user name from the list and the
// password.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class CVmSecretEdit;
class QComboBox;

class CLoginShortPageDlg : public QWidget {
    Q_OBJECT

public:
    explicit CLoginShortPageDlg(QWidget* parent);
    ~CLoginShortPageDlg() override;

    QString GetPassword() const;
    void SetPassword(const QString& password);
    // Empties the password field, its undo history included.
    void WipePassword();
    // The password field gets the focus, the caret after its last character.
    void FocusPassword();

private:
    CVmSecretEdit* m_password = nullptr;
};

class CLoginFullPageDlg : public QWidget {
    Q_OBJECT

public:
    explicit CLoginFullPageDlg(QWidget* parent);
    ~CLoginFullPageDlg() override;

    void SetUserNames(const QStringList& names);
    QString GetUserName() const;
    void SetUserName(const QString& name);
    QString GetPassword() const;
    void SetPassword(const QString& password);
    void WipePassword();
    void FocusPassword();

private:
    QComboBox* m_userName = nullptr;
    CVmSecretEdit* m_password = nullptr;
};
