/*
 * Maps three radio buttons to the main encryption types through one table and turns the caller's
 * types into a choice and back. The constructor clears a current type that shares no bit with the
 * allowed types and picks the first radio whose type it holds. OnInitDialog checks that radio and
 * disables the types not allowed. OnOK rebuilds the current type from the checked radio.
 */
#include "VaultionproMobile/dialogs/SettingsDlg.h"

#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmDialogUnits.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QButtonGroup>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The bits that count as main types when OnInitDialog decides whether they are offered.
constexpr VaultionType kMainTypes = VAULTION_TYPE_COMMON | VAULTION_TYPE_GROUP | VAULTION_TYPE_INDIVIDUAL;

struct RadioType {
    UINT controlId;
    UINT textId;
    VaultionType type;
};
// In the order of the radio numbers 0, 1, 2.
constexpr RadioType kRadios[] = {
    {IDC_RADIO_COMMON, IDS_SETTINGS_COMMON, VAULTION_TYPE_COMMON},
    {IDC_RADIO_GROUP, IDS_SETTINGS_GROUP_TYPE, VAULTION_TYPE_GROUP},
    {IDC_RADIO_INDIVIDUAL, IDS_SETTINGS_INDIVIDUAL, VAULTION_TYPE_INDIVIDUAL},
};

}  // namespace

CSettingsDlg::CSettingsDlg(VaultionType allowedTypes, VaultionType currentType, QWidget* parent)
    : CVmDialog(parent), m_currentType(currentType), m_allowedTypes(allowedTypes)
{
    // For example, a current individual type with only common allowed becomes 0, and no radio is
    // chosen.
    if ((m_currentType & m_allowedTypes) == 0) m_currentType = 0;
    // Table order decides when several main bits are set: common comes before group, and group
    // before individual.
    for (int i = 0; i < 3; ++i) {
        if ((m_currentType & kRadios[i].type) != 0) {
            m_chosenRadio = i;
            break;
        }
    }

    setObjectName(QString::number(IDD_SETTINGS));
    setWindowTitle(VmLoadString(IDS_SETTINGS_CAPTION));
    auto* box = new QGroupBox(VmLoadString(IDS_SETTINGS_GROUP), this);
    auto* boxLayout = new QVBoxLayout(box);
    m_group = new QButtonGroup(this);
    for (int i = 0; i < 3; ++i) {
        auto* radio = new QRadioButton(VmLoadString(kRadios[i].textId), box);
        radio->setObjectName(QString::number(kRadios[i].controlId));
        // The button id is the table index, which checkedId gives back in OnOK.
        m_group->addButton(radio, i);
        boxLayout->addWidget(radio);
    }
    QDialogButtonBox* buttons = NewButtonBox(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);
    layout->addWidget(buttons);
    setMinimumSize(VmDialogUnitsToPixels(this, 264, 110));
}

CSettingsDlg::~CSettingsDlg() = default;

void CSettingsDlg::OnInitDialog()
{
    // A group without a checked button must allow none to be checked.
    m_group->setExclusive(false);
    for (int i = 0; i < 3; ++i) {
        QAbstractButton* radio = m_group->button(i);
        radio->setChecked(i == m_chosenRadio);
        radio->setEnabled((m_allowedTypes & kRadios[i].type) != 0);
    }
    m_group->setExclusive(true);
    // Set once here: OnOK rewrites the type only when the current type held an allowed main type.
    m_mainTypesOffered = (m_allowedTypes & m_currentType & kMainTypes) != 0;
}

void CSettingsDlg::OnOK()
{
    // The result is -1 when no radio is checked.
    m_chosenRadio = m_group->checkedId();
    if (m_mainTypesOffered) {
        // The result is the mobile bit plus the chosen radio's type, or the mobile bit alone when
        // none is checked; when main types were not offered, the type passed in is kept.
        m_currentType = VAULTION_TYPE_MOBILE;
        if (m_chosenRadio >= 0) m_currentType |= kRadios[m_chosenRadio].type;
    }
    EndDialog(IDOK);
}
