// The Settings dialog: which main encryption type (common, group or
// individual) joins the mobile key when files are encrypted. Only the types
// the user is allowed can be chosen; after OK the caller reads the current
// type, which is the mobile type plus the chosen main type.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"
#include "encryption/base/VaultionType.h"

class QButtonGroup;
class QRadioButton;

class CSettingsDlg : public CVmDialog {
    Q_OBJECT

public:
    CSettingsDlg(VaultionType allowedTypes, VaultionType currentType, QWidget* parent);
    ~CSettingsDlg() override;

    VaultionType GetCurrentType() const { return m_currentType; }
    // -1 when none is chosen; 0 common, 1 group, 2 individual.
    int GetChosenRadio() const { return m_chosenRadio; }

protected:
    void OnInitDialog() override;
    void OnOK() override;

private:
    VaultionType m_currentType;
    VaultionType m_allowedTypes;
    int m_chosenRadio = -1;
    bool m_mainTypesOffered = false;
    QButtonGroup* m_group = nullptr;
};
