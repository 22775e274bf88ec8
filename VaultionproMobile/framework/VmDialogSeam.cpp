/*
 * Provides the program's own seam, which turns a VmMessage into a Qt message box and runs dialogs
 * and menus with their exec, plus the one installed-seam pointer that Current reads. Each button
 * added to a box carries its result code as a property, so the answer comes from the clicked
 * button itself. VmMessageBox fills in the title and a parent and hands the message to whichever
 * seam is in force.
 */
#include "VaultionproMobile/framework/VmDialogSeam.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"

#include <QApplication>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// Not owned here; null means the function-local default seam is in force.
CVmDialogSeam* g_installed = nullptr;

QMessageBox::Icon BoxIcon(VmMessageIcon icon)
{
    switch (icon) {
    case VmMessageIcon::Error: return QMessageBox::Critical;
    case VmMessageIcon::Exclamation: return QMessageBox::Warning;
    case VmMessageIcon::Information: return QMessageBox::Information;
    case VmMessageIcon::Question: return QMessageBox::Question;
    case VmMessageIcon::None: break;
    }
    // None, and any value outside the listed cases, gets no icon.
    return QMessageBox::NoIcon;
}

// Adds a button captioned from the string table that answers `result`.
void AddButton(QMessageBox& box, QMessageBox::ButtonRole role, UINT textId, int result, bool isDefault, bool isEscape)
{
    QPushButton* button = box.addButton(VmLoadString(textId), role);
    // The result code travels with the button and is read back once exec returns.
    button->setProperty("vmResult", result);
    if (isDefault) box.setDefaultButton(button);
    if (isEscape) box.setEscapeButton(button);
}

}  // namespace

int CVmDialogSeam::ShowMessage(QWidget* parent, const VmMessage& message)
{
    QMessageBox box(parent);
    box.setWindowTitle(message.title);
    box.setText(message.text);
    box.setIcon(BoxIcon(message.icon));
    switch (message.buttons) {
    case VmMessageButtons::Ok: AddButton(box, QMessageBox::AcceptRole, IDS_OK, IDOK, true, true); break;
    case VmMessageButtons::OkCancel:
        AddButton(box, QMessageBox::AcceptRole, IDS_OK, IDOK, true, false);
        AddButton(box, QMessageBox::RejectRole, IDS_CANCEL, IDCANCEL, false, true);
        break;
    case VmMessageButtons::YesNo:
        AddButton(box, QMessageBox::YesRole, IDS_YES, IDYES, true, false);
        AddButton(box, QMessageBox::NoRole, IDS_NO, IDNO, false, true);
        break;
    }
    box.exec();
    if (QAbstractButton* clicked = box.clickedButton()) return clicked->property("vmResult").toInt();
    // When the box was closed without a click, the negative answer is used: IDNO for Yes/No,
    // otherwise IDCANCEL, even for a box with only OK.
    return message.buttons == VmMessageButtons::YesNo ? IDNO : IDCANCEL;
}

int CVmDialogSeam::RunModal(QDialog& dialog) { return dialog.exec(); }

QAction* CVmDialogSeam::RunMenu(QMenu& menu, const QPoint& at) { return menu.exec(at); }

CVmDialogSeam& CVmDialogSeam::Current()
{
    // Built on first use and kept until the program ends; Install only changes the pointer, so
    // this default is never replaced.
    static CVmDialogSeam own;
    return g_installed ? *g_installed : own;
}

CVmDialogSeam* CVmDialogSeam::Install(CVmDialogSeam* seam)
{
    CVmDialogSeam* previous = g_installed;
    g_installed = seam;
    return previous;
}

int VmMessageBox(const QString& text, VmMessageIcon icon, VmMessageButtons buttons, QWidget* parent)
{
    VmMessage message;
    message.title = VmLoadString(AFX_IDS_APP_TITLE);
    message.text = text;
    message.icon = icon;
    message.buttons = buttons;
    // Without a given parent the active window is used, which is null when no window of the
    // program is active.
    if (!parent) parent = QApplication::activeWindow();
    return CVmDialogSeam::Current().ShowMessage(parent, message);
}
