/*
 * Builds a task-style dialog from Qt widgets: an icon on the left and, beside it, a larger main
 * instruction, the content text, an optional check box and a column of command-link buttons. Each
 * added button ends the dialog with its own result value through EndDialog. The check box stays
 * hidden until SetCheckBox is called.
 */
#include "VaultionproMobile/VmTaskDialog.h"

#include "VaultionproMobile/VmDialogUnits.h"

#include <QCheckBox>
#include <QCommandLinkButton>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

CVmTaskDialog::CVmTaskDialog(QWidget* parent) : CVmDialog(parent)
{
    m_icon = new QLabel(this);
    m_icon->setAlignment(Qt::AlignTop);
    m_instruction = new QLabel(this);
    m_instruction->setWordWrap(true);
    m_instruction->setObjectName(QStringLiteral("mainInstruction"));
    QFont large = m_instruction->font();
    // The instruction is drawn at 1.25 times the default point size, so 8 pt becomes 10 pt.
    large.setPointSizeF(large.pointSizeF() * 1.25);
    m_instruction->setFont(large);
    m_content = new QLabel(this);
    m_content->setWordWrap(true);
    m_content->setObjectName(QStringLiteral("content"));
    m_checkBox = new QCheckBox(this);
    m_checkBox->hide();
    connect(m_checkBox, &QCheckBox::clicked, this, &CVmTaskDialog::OnCheckBoxToggled);

    // The button column is nested in the text column, below the check box.
    m_buttons = new QVBoxLayout;
    auto* texts = new QVBoxLayout;
    texts->addWidget(m_instruction);
    texts->addWidget(m_content);
    texts->addWidget(m_checkBox);
    texts->addLayout(m_buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(m_icon);
    layout->addLayout(texts, 1);
}

CVmTaskDialog::~CVmTaskDialog() = default;

void CVmTaskDialog::SetMainInstruction(const QString& text) { m_instruction->setText(text); }

void CVmTaskDialog::SetContent(const QString& text) { m_content->setText(text); }

void CVmTaskDialog::SetMainIcon(const QImage& icon) { m_icon->setPixmap(QPixmap::fromImage(icon)); }

void CVmTaskDialog::AddButton(const QString& text, int result)
{
    auto* button = new QCommandLinkButton(text, this);
    // Buttons and the check box carry their result or control id as their object name.
    button->setObjectName(QString::number(result));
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

// The width in dialog units is converted to pixels for this dialog and set only as a minimum, so
// the dialog can still grow.
void CVmTaskDialog::SetWidth(int dialogUnits) { setMinimumWidth(VmDialogUnitsToPixels(this, dialogUnits, 0).width()); }

void CVmTaskDialog::OnCheckBoxToggled(bool) {}
