// The one place through which the program shows message boxes and pop-up
// menus and runs its dialogs modally. The program's own seam shows them to
// the user; a test installs a seam of its own that records each message and
// answers it, that picks menu entries, and that drives each dialog (types
// into it, presses its buttons) instead of a user. No dialog, menu or
// message box is shown any other way.
#pragma once

#include <QString>

class QAction;
class QDialog;
class QMenu;
class QPoint;
class QWidget;

// Results of message boxes and dialogs, as the design numbers them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

enum class VmMessageIcon { None, Error, Exclamation, Information, Question };
enum class VmMessageButtons { Ok, OkCancel, YesNo };

struct VmMessage {
    QString title;
    QString text;
    VmMessageIcon icon = VmMessageIcon::None;
    VmMessageButtons buttons = VmMessageButtons::Ok;
};

class CVmDialogSeam {
public:
    CVmDialogSeam() = default;
    virtual ~CVmDialogSeam() = default;
    CVmDialogSeam(const CVmDialogSeam&) = delete;
    CVmDialogSeam& operator=(const CVmDialogSeam&) = delete;

    // Shows the message modally; the pressed button's result.
    virtual int ShowMessage(QWidget* parent, const VmMessage& message);
    // Runs the dialog modally (it is already initialised) until it ends; its
    // result.
    virtual int RunModal(QDialog& dialog);
    // Shows the pop-up menu at the screen point until an entry is picked or
    // the menu is dismissed; the picked entry, or null.
    virtual QAction* RunMenu(QMenu& menu, const QPoint& at);

    // The seam in force: the one installed last, else the program's own.
    static CVmDialogSeam& Current();
    // Puts a seam in force (null: the program's own again); returns the one
    // it replaces. The caller keeps ownership.
    static CVmDialogSeam* Install(CVmDialogSeam* seam);
};

// A message box with the program's title (text 57344).
int VmMessageBox(const QString& text, VmMessageIcon icon, VmMessageButtons buttons = VmMessageButtons::Ok,
                 QWidget* parent = nullptr);
