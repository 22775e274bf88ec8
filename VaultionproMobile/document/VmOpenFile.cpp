/*
 * Hands a file to the desktop or to a chosen program, building a file URL from the raw path bytes.
 * When nothing opens the file, it loops: a dialog offers "Open with...", the program chosen there
 * is tried next, and this goes on until something starts or the user gives up. A function set for
 * tests answers in the desktop's place for every open.
 */
#include "VaultionproMobile/document/VmOpenFile.h"

#include "VaultionproMobile/desktop/VmDesktopApps.h"
#include "VaultionproMobile/dialogs/VmOpenWithDlg.h"
#include "VaultionproMobile/dialogs/VmTaskDialog.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "encryption/base/VmLog.h"

#include <QByteArray>
#include <QDesktopServices>

#include <utility>

namespace {

// Empty unless VmSetDesktopForTest set it; while it is set, VmOpenFileWithDesktop never asks
// QDesktopServices.
std::function<bool(const QUrl&)> g_testDesktop;

// Says that nothing could open the file; true when the user takes "Open
// with...".
bool OffersOpenWith(const std::string& path, QWidget* parent)
{
    CVmTaskDialog message(parent);
    message.setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    message.SetMainInstruction(VmFormatString(IDS_OPEN_FAILED, VmFileNameOf(path).c_str()));
    message.SetContent(VmLoadString(IDS_OPEN_FAILED_CHOOSE));
    message.SetMainIcon(VmLoadIconImage(IDI_KEYS));
    message.SetWidth(250);
    message.AddButton(VmLoadString(IDS_MENU_OPEN_WITH), static_cast<int>(IDS_MENU_OPEN_WITH));
    message.AddButton(VmLoadString(IDS_CANCEL), IDCANCEL);
    // DoModal gives the id of the button pressed, and only the "Open with..." button carries
    // IDS_MENU_OPEN_WITH as its id, so Cancel or closing the dialog gives false.
    return message.DoModal() == static_cast<int>(IDS_MENU_OPEN_WITH);
}

}  // namespace

QUrl VmFileUrl(const std::string& path)
{
    // With "/" excluded, the separators stay while other reserved bytes are escaped: "/a b"
    // becomes "/a%20b", and a lone byte 0xE9 becomes "%E9", so the bytes are never read as text;
    // fromEncoded takes them as they stand.
    const QByteArray bytes = QByteArray::fromStdString(path).toPercentEncoding("/");
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + bytes, QUrl::StrictMode);
}

bool VmOpenFileWithDesktop(const std::string& path)
{
    const QUrl url = VmFileUrl(path);
    const bool opened = g_testDesktop ? g_testDesktop(url) : QDesktopServices::openUrl(url);
    if (!opened) VmLogError("VmOpenFileWithDesktop() - the desktop opens nothing for '", path, "'");
    return opened;
}

void VmSetDesktopForTest(std::function<bool(const QUrl& url)> desktop) { g_testDesktop = std::move(desktop); }

// The comparison ignores case, so "OpenAs" or "OPENAS" also lets the user choose.
bool VmIsOpenWithVerb(const QString& verb) { return verb.compare(QLatin1String("openas"), Qt::CaseInsensitive) == 0; }

std::optional<VmDesktopEntry> VmChooseProgram(const std::string& path, QWidget* parent)
{
    CVmOpenWithDlg chooser(path, parent);
    // A dialog accepted with nothing chosen counts as a cancel.
    if (chooser.DoModal() != IDOK || chooser.GetChosen() == nullptr) return std::nullopt;
    return *chooser.GetChosen();
}

bool VmHandOverFile(const std::string& path, const VmDesktopEntry* program, QWidget* parent)
{
    std::optional<VmDesktopEntry> chosen;
    // A copy in an optional, so that the loop can replace it with the user's later choice without
    // touching the caller's entry.
    if (program) chosen = *program;
    // Trace: with no program, the desktop is tried; if it fails and the user picks a program under
    // "Open with...", the next pass launches that program, and a failure there brings the dialog
    // back.
    while (!(chosen ? VmLaunchApplication(*chosen, path) : VmOpenFileWithDesktop(path))) {
        if (!OffersOpenWith(path, parent)) return false;
        chosen = VmChooseProgram(path, parent);
        if (!chosen) return false;
    }
    return true;
}

bool VmOpenFileAs(const std::string& path, const QString& verb, QWidget* parent)
{
    if (!VmIsOpenWithVerb(verb)) return VmHandOverFile(path, nullptr, parent);
    const std::optional<VmDesktopEntry> program = VmChooseProgram(path, parent);
    // For "openas", a cancelled chooser gives false without trying the desktop; a chosen program
    // that fails still gets the offer of another.
    return program && VmHandOverFile(path, &*program, parent);
}
