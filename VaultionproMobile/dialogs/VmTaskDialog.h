// The program's task dialog: a main instruction in large type beside an
// icon, a content text below it, a column of command buttons each of which
// ends the dialog with its own result, and an optional check box under the
// content. Closing it answers IDCANCEL.
#pragma once

#include "VaultionproMobile/dialogs/VmDialog.h"
#include "platform/WinTypes.h"

#include <QImage>
#include <QString>

#include <vector>

class QButtonGroup;
class QCheckBox;
class QLabel;
class QVBoxLayout;

class CVmTaskDialog : public CVmDialog {
    Q_OBJECT

public:
    explicit CVmTaskDialog(QWidget* parent);
    ~CVmTaskDialog() override;

    void SetMainInstruction(const QString& text);
    void SetContent(const QString& text);
    void SetMainIcon(const QImage& icon);
    // Appends a command button; its object name is the result.
    void AddButton(const QString& text, int result);
    // The check box under the content (object name: the control id).
    void SetCheckBox(UINT controlId, const QString& text, bool checked);
    bool IsCheckBoxChecked() const;
    // Appends a radio button (object name: its id); the first one added is
    // selected until another is.
    void AddRadioButton(const QString& text, UINT id);
    void SelectRadioButton(UINT id);
    // The id of the selected radio button; 0 without any.
    UINT GetSelectedRadioButton() const;
    // The least width in dialog units.
    void SetWidth(int dialogUnits);

protected:
    // The check box was clicked into the new state.
    virtual void OnCheckBoxToggled(bool checked);

private:
    QLabel* m_icon = nullptr;
    QLabel* m_instruction = nullptr;
    QLabel* m_content = nullptr;
    QCheckBox* m_checkBox = nullptr;
    QVBoxLayout* m_radios = nullptr;
    QButtonGroup* m_radioGroup = nullptr;
    QVBoxLayout* m_buttons = nullptr;
};
