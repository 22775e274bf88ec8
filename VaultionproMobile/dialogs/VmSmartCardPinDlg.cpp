/*
 * Builds the PIN prompt from the platform's request. The prompt text depends on the PIN pad, a
 * bold warning shows when the count is low or on the final try, and there is a field only without
 * a PIN pad. OnOK copies the typed PIN into m_pin and wipes the field before ending with IDOK;
 * with a PIN pad it ends with an empty PIN. The destructor wipes both the field and the PIN.
 */
#include "VaultionproMobile/dialogs/VmSmartCardPinDlg.h"

#include "VaultionproMobile/dialogs/VmSecretEdit.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/framework/VmDialogUnits.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VmPasswordBytes.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

CVmSmartCardPinDlg::CVmSmartCardPinDlg(const vmplat::crypt::SmartCardPinRequest& request, QWidget* parent)
    : CVmDialog(parent)
{
    setObjectName(QStringLiteral("smartCardPin"));
    setWindowTitle(VmLoadString(IDS_CARD_PIN_CAPTION));

    auto* fields = new QVBoxLayout;
    const UINT promptId = request.pinPad ? IDS_CARD_PIN_PAD : IDS_CARD_PIN_PROMPT;
    auto* prompt = new QLabel(VmFormatString(promptId, request.tokenLabel.c_str()), this);
    prompt->setObjectName(QStringLiteral("prompt"));
    prompt->setWordWrap(true);
    // The label is the card's, not markup.
    prompt->setTextFormat(Qt::PlainText);
    fields->addWidget(prompt);
    if (request.finalTry || request.countLow) {
        // When both flags are set, the final-try text is the one shown.
        auto* warning =
            new QLabel(VmLoadString(request.finalTry ? IDS_CARD_PIN_FINAL_TRY : IDS_CARD_PIN_COUNT_LOW), this);
        warning->setObjectName(QStringLiteral("warning"));
        warning->setWordWrap(true);
        QFont bold = warning->font();
        bold.setBold(true);
        warning->setFont(bold);
        fields->addWidget(warning);
    }
    QDialogButtonBox* buttons = NewButtonBox(true);
    if (!request.pinPad) {
        m_pinEdit = new CVmSecretEdit(this);
        m_pinEdit->setObjectName(QString::number(IDC_PASSWORD));
        fields->addWidget(m_pinEdit);
        // NewButtonBox named OK by its result number. OK starts disabled and then follows whether
        // the field holds any text.
        QPushButton* ok = buttons->findChild<QPushButton*>(QString::number(IDOK));
        ok->setEnabled(false);
        connect(m_pinEdit, &QLineEdit::textChanged, ok, [ok](const QString& text) { ok->setEnabled(!text.isEmpty()); });
    }

    LayOutBesideIcon(IDI_KEYS, fields, buttons);
    // Wider than the password prompt: the card's texts are longer.
    setMinimumSize(VmDialogUnitsToPixels(this, 250, 70));
}

CVmSmartCardPinDlg::~CVmSmartCardPinDlg() { WipePin(); }

void CVmSmartCardPinDlg::WipePin()
{
    // The field first: the PIN then holds its storage alone.
    if (m_pinEdit) m_pinEdit->Wipe();
    VmWipeText(m_pin);
}

void CVmSmartCardPinDlg::OnInitDialog()
{
    // Focus goes to the field so the PIN can be typed at once; a PIN pad dialog has no field to
    // focus.
    if (m_pinEdit) m_pinEdit->setFocus();
}

void CVmSmartCardPinDlg::OnOK()
{
    if (m_pinEdit) {
        // Enter in an empty field: there is nothing to give the card.
        if (m_pinEdit->text().isEmpty()) return;
        // The text is copied before the wipe, which empties the field and its undo history.
        m_pin = m_pinEdit->text();
        m_pinEdit->Wipe();
    }
    EndDialog(IDOK);
}
