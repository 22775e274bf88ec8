/*
 * Builds the task dialog's widgets once in the constructor: the icon sits on the left, and a
 * column on the right holds the instruction, content, radio buttons, check box and command
 * buttons, in that order. The setters only fill or add to these afterwards. Each command button
 * ends the dialog through EndDialog with its own result. The radio buttons share one exclusive
 * group keyed by their ids. The check box stays hidden until SetCheckBox shows it.
 */
#include "VaultionproMobile/dialogs/VmTaskDialog.h"

#include "VaultionproMobile/framework/VmDialogUnits.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

CVmTaskDialog::CVmTaskDialog(QWidget* parent) : CVmDialog(parent)
{
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    m_instruction = new QLabel(this);
    m_instruction->setWordWrap(true);
    m_instruction->setObjectName(QStringLiteral("mainInstruction"));
    QFont large = m_instruction->font();
    // Scales the inherited size by 1.25, so a 10 pt default becomes 12.5 pt for the instruction.
    large.setPointSizeF(large.pointSizeF() * 1.25);
    m_instruction->setFont(large);
    m_content = new QLabel(this);
    m_content->setWordWrap(true);
    m_content->setObjectName(QStringLiteral("content"));
    m_checkBox = new QCheckBox(this);
    m_checkBox->hide();
    // Bound to clicked rather than toggled, so only the user's clicks reach OnCheckBoxToggled, and
    // setChecked in SetCheckBox does not.
    connect(m_checkBox, &QCheckBox::clicked, this, &CVmTaskDialog::OnCheckBoxToggled);

    m_radios = new QVBoxLayout;
    m_radioGroup = new QButtonGroup(this);
    m_buttons = new QVBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_instruction);
    texts->addWidget(m_content);
    texts->addLayout(m_radios);
    texts->addWidget(m_checkBox);
    texts->addLayout(m_buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    // A stretch of 1 gives the text column all spare width, so the icon keeps its natural size at
    // the left.
    layout->addLayout(texts, 1);
}

CVmTaskDialog::~CVmTaskDialog() = default;

void CVmTaskDialog::SetMainInstruction(const QString& text) { m_instruction->setText(text); }

void CVmTaskDialog::SetContent(const QString& text) { m_content->setText(text); }

void CVmTaskDialog::SetMainIcon(const QImage& icon) { m_icon->setPixmap(QPixmap::fromImage(icon)); }

void CVmTaskDialog::AddButton(const QString& text, int result)
{
    auto* button = new QCommandLinkButton(text, this);
    button->setObjectName(QString::number(result));
    // The result is captured by value, so each button ends the dialog with its own number.
    connect(button, &QCommandLinkButton::clicked, this, [this, result] { EndDialog(result); });
    m_buttons->addWidget(button);
}

void CVmTaskDialog::SetCheckBox(UINT controlId, const QString& text, bool checked)
{
    m_checkBox->setObjectName(QString::number(controlId));
    m_checkBox->setText(text);
    m_checkBox->setChecked(checked);
    m_checkBox->show();
}

bool CVmTaskDialog::IsCheckBoxChecked() const { return m_checkBox->isChecked(); }

void CVmTaskDialog::AddRadioButton(const QString& text, UINT id)
{
    auto* radio = new QRadioButton(text, this);
    radio->setObjectName(QString::number(id));
    m_radioGroup->addButton(radio, static_cast<int>(id));
    // Checks only the first radio added, so the group has a selection from the start; later ones
    // stay unchecked until selected.
    if (m_radioGroup->buttons().size() == 1) radio->setChecked(true);
    m_radios->addWidget(radio);
}

void CVmTaskDialog::SelectRadioButton(UINT id)
{
    // An id never added gives a null button, and then nothing changes.
    if (QAbstractButton* radio = m_radioGroup->button(static_cast<int>(id))) radio->setChecked(true);
}

UINT CVmTaskDialog::GetSelectedRadioButton() const
{
    const int id = m_radioGroup->checkedId();
    // checkedId gives -1 when no button is checked, which is returned as 0.
    return id < 0 ? 0 : static_cast<UINT>(id);
}

// Sets only the minimum width, so the dialog may still grow wider than the converted units.
void CVmTaskDialog::SetWidth(int dialogUnits) { setMinimumWidth(VmDialogUnitsToPixels(this, dialogUnits, 0).width()); }

// Does nothing here; subclasses override it to react to the user's click.
void CVmTaskDialog::OnCheckBoxToggled(bool) {}
