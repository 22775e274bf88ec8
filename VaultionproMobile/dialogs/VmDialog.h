// The base of the program's dialogs: a QDialog that runs through the dialog
// seam and ends with the design's results (IDOK, IDCANCEL, ...). Before the
// dialog shows, OnInitDialog runs; a dialog that ends itself there (the
// password prompt refused by the login delay) is never shown. The Enter and
// Escape keys, the close button and the dialog's own buttons end up in
// OnOK and OnCancel, which a dialog overrides to check its input or to
// ignore the keys.
#pragma once

#include "platform/WinTypes.h"

#include <QDialog>

class CVaultionproMobileAppState;
class QDialogButtonBox;
class QLabel;
class QLayout;

class CVmDialog : public QDialog {
    Q_OBJECT

public:
    explicit CVmDialog(QWidget* parent = nullptr);
    ~CVmDialog() override;

    // Initialises the dialog, then runs it modally through the seam unless it
    // ended during its initialisation; the result it ended with.
    int DoModal();

    // Ends a running or initialising dialog with the result.
    void EndDialog(int result);

    // The accept and reject of QDialog, routed to OnOK and OnCancel.
    void accept() override;
    void reject() override;

protected:
    virtual void OnInitDialog() {}
    // The OK button (and Cancel), captioned from the string table, named by
    // their results and wired to OnOK and OnCancel.
    QDialogButtonBox* NewButtonBox(bool withCancel);
    // A label showing the program's icon of that number, at its top.
    QLabel* NewIconLabel(UINT iconId);
    // The dialog's layout for a prompt: the icon of that number left of the
    // fields, which take the width, and the buttons below.
    void LayOutBesideIcon(UINT iconId, QLayout* fields, QDialogButtonBox* buttons);
    // For dialogs that ask for a password: when the application's login
    // delay says a login must wait, shows the wait message, ends the dialog
    // with IDCANCEL and returns true.
    bool EndIfLoginMustWait(CVaultionproMobileAppState& app);
    // Ends the dialog with IDOK / IDCANCEL.
    virtual void OnOK();
    virtual void OnCancel();

    void closeEvent(QCloseEvent* event) override;

private:
    bool m_ended = false;
};
