// The question before encrypting with the mobile key alone while a key set
// could add a main encryption type: Continue (IDYES), Add main encryption
// type and continue (IDNO) or Cancel, with a "Don't show this message again"
// check box.
#pragma once

#include "VaultionproMobile/dialogs/VmTaskDialog.h"

class CPublicKeysNeedDlg : public CVmTaskDialog {
    Q_OBJECT

public:
    explicit CPublicKeysNeedDlg(QWidget* parent);
    ~CPublicKeysNeedDlg() override;

    void SetDontShowAgain(bool dontShowAgain);
    bool IsDontShowAgain() const { return m_dontShowAgain; }

protected:
    void OnInitDialog() override;
    void OnCheckBoxToggled(bool checked) override;

private:
    bool m_dontShowAgain = false;
};
