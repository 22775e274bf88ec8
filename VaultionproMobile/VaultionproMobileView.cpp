/*
 * Hosts the file list as the view's only child and turns the tool bar commands into file jobs.
 * OnInitialUpdate gives the list the document, wires the main frame's navigation and refresh
 * requests and the address box, and then lists the process's current folder. RunFileOperation
 * collects the selected file and folder rows and runs one CVmFileOperation inside a CVmFileJob,
 * and each finished file's row state is pushed back to the list. Afterwards the touched paths are
 * refreshed and refusals and failures are reported to the user.
 */
#include "VaultionproMobile/VaultionproMobileView.h"

#include "VaultionproMobile/desktop/VmPathText.h"
#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/document/VmFileOperation.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/frame/MainFrame.h"
#include "VaultionproMobile/frame/PvComboBox.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmUserAction.h"
#include "VaultionproMobile/list/ShellListCtrl.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "encryption/base/VmHResult.h"

#include <QFileDialog>
#include <QStringList>
#include <QVBoxLayout>

#include <unistd.h>

#include <memory>

namespace {

std::string CurrentDirectory()
{
    // getcwd with a null buffer and size 0 allocates the buffer, which free releases; a failure
    // gives an empty string.
    std::unique_ptr<char, decltype(&::free)> folder(::getcwd(nullptr, 0), &::free);
    return folder ? std::string(folder.get()) : std::string();
}

// One path per line, for the message that names failed copies.
QString PathList(const std::vector<std::string>& paths)
{
    QStringList names;
    for (const std::string& path : paths) names.append(QString::fromUtf8(path));
    return names.join(QLatin1Char('\n'));
}

}  // namespace

// The list has the view as its Qt parent, so it is deleted with the view; the zero margins let it
// fill the whole area.
CVaultionproMobileView::CVaultionproMobileView(CVaultionproMobileAppState& app, QWidget* parent)
    : CVmView(parent), m_app(app), m_list(new CShellListCtrl(app, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
}

CVaultionproMobileView::~CVaultionproMobileView() = default;

CVaultionproMobileDoc* CVaultionproMobileView::GetDocument() const
{
    return static_cast<CVaultionproMobileDoc*>(CVmView::GetDocument());
}

void CVaultionproMobileView::OnInitialUpdate()
{
    m_list->SetDocument(GetDocument());
    // Without a main frame window nothing is wired, but the current folder is still listed.
    // UniqueConnection keeps a repeated initial update from connecting a signal twice.
    if (auto* frame = qobject_cast<CMainFrame*>(window())) {
        connect(frame, &CMainFrame::NavigationRequested, this, &CVaultionproMobileView::OnNavigationRequested,
                Qt::UniqueConnection);
        connect(frame, &CMainFrame::ListRefreshRequested, this, &CVaultionproMobileView::RefreshList,
                Qt::UniqueConnection);
        if (CPvComboBox* box = frame->GetAddressBox()) {
            // The address box follows both navigation from the view and folders opened inside the
            // list.
            connect(this, &CVaultionproMobileView::NavigatedTo, box, &CPvComboBox::SetPath, Qt::UniqueConnection);
            connect(m_list, &CShellListCtrl::FolderBrowsed, box, &CPvComboBox::SetPath, Qt::UniqueConnection);
        }
    }
    NavigateTo(CurrentDirectory());
}

void CVaultionproMobileView::NavigateTo(const std::string& folder)
{
    // The document's folder is set even when BrowseTo fails; the address box hears only of a
    // successful browse.
    if (CVaultionproMobileDoc* document = GetDocument()) document->SetCurrentFolder(folder);
    if (m_list->BrowseTo(folder)) emit NavigatedTo(folder);
}

void CVaultionproMobileView::OnNavigationRequested(const std::string& folder) { NavigateTo(folder); }

void CVaultionproMobileView::RefreshList() { m_list->RefreshList(); }

bool CVaultionproMobileView::IsCommandEnabled(UINT id) const
{
    const CVaultionproMobileDoc* document = GetDocument();
    // No command is enabled while a file job runs. Decrypt needs kAllowDecrypt, "Decrypt to" needs
    // either drive permission, and both need a document.
    const bool idle = !CVmFileJob::IsRunning();
    switch (id) {
    case ID_ENCRYPT: return idle;
    case ID_DECRYPT:
        return idle && document && (document->GetPermissionFlags() & CVaultionproMobileDoc::kAllowDecrypt) != 0;
    case ID_DECRYPT_TO:
        return idle && document &&
               (document->GetPermissionFlags() & (CVaultionproMobileDoc::kAllowDecryptToSameDrive |
                                                  CVaultionproMobileDoc::kAllowDecryptToOtherDrive)) != 0;
    case ID_FOLDER_UP: return idle;
    default: return false;
    }
}

bool CVaultionproMobileView::OnCommand(UINT id)
{
    switch (id) {
    // Encrypt and Decrypt work in place with no target.
    case ID_ENCRYPT: RunFileOperation(std::string(), true, true); return true;
    case ID_DECRYPT: RunFileOperation(std::string(), false, true); return true;
    case ID_DECRYPT_TO: OnDecryptTo(); return true;
    case ID_FOLDER_UP: OnFolderUp(); return true;
    default: return false;
    }
}

void CVaultionproMobileView::OnDecryptTo()
{
    // Returns silently when the command is disabled.
    if (!IsCommandEnabled(ID_DECRYPT_TO)) return;
    QFileDialog picker(nullptr, VmLoadString(ID_DECRYPT_TO));
    picker.setFileMode(QFileDialog::Directory);
    picker.setOption(QFileDialog::ShowDirsOnly);
    picker.setOption(QFileDialog::DontUseNativeDialog);
    // The picker runs through CVmDialogSeam like the other modal dialogs; a cancelled picker or an
    // empty selection ends the command.
    if (CVmDialogSeam::Current().RunModal(picker) != QDialog::Accepted || picker.selectedFiles().isEmpty()) return;
    // The picker answers with text: a folder whose path is not text would
    // come back as its look-alike.
    const QString picked = picker.selectedFiles().constFirst();
    std::string folder;
    // A picked path that VmPathOfText cannot turn back into the folder's bytes is refused with a
    // message rather than used.
    if (!VmPathOfText(picked, folder)) {
        VmMessageBox(VmFormatString(IDS_PATH_NOT_TEXT, picked.toUtf8().constData()), VmMessageIcon::Exclamation,
                     VmMessageButtons::Ok, window());
        return;
    }
    // The picked folder is the target, so the selected items are decrypted there rather than in
    // place.
    RunFileOperation(folder, false, false);
}

void CVaultionproMobileView::OnFolderUp()
{
    if (!IsCommandEnabled(ID_FOLDER_UP)) return;
    const std::string current = m_list->GetCurrentFolder();
    if (current.empty()) return;
    const std::string parent = VmParentOf(current);
    // The root stays where it is.
    if (parent.empty() || VmTrimSeparators(current) == "/") return;
    NavigateTo(parent);
}

void CVaultionproMobileView::RunFileOperation(const std::string& target, bool encrypt, bool inPlace)
{
    CVaultionproMobileDoc* document = GetDocument();
    // Only one file job runs at a time; a request while one runs is dropped without a message.
    if (document == nullptr || CVmFileJob::IsRunning()) return;
    if (encrypt) {
        // Before encrypting, the main encryption type must be ready. A cancel ends the command,
        // and a keyset that was just opened first shows the settings dialog, whose failure also
        // ends it.
        const HRESULT hr = m_app.EnsureMainEncryptionType(false);
        if (hr == VM_E_CANCELLED) return;
        if (hr == VM_S_KEYSET_OPENED) {
            auto* frame = qobject_cast<CMainFrame*>(window());
            if (frame && FAILED(frame->ShowSettingsDialog())) return;
        }
    }

    std::vector<VmFileOperationItem> items;
    // Each item records whether it is a folder, next to its path from the list's model.
    for (int row : m_list->GetSelectedRows()) {
        // A compressed folder would be a file here; links and other items
        // are left alone.
        if (m_list->IsFileItem(row) || m_list->IsFolderItem(row)) {
            items.push_back({m_list->GetModel()->GetPath(row), m_list->IsFolderItem(row)});
        }
    }
    // A selection with no file or folder rows starts no job.
    if (items.empty()) return;
    CVmFileOperation operation(*document, target, encrypt, inPlace, m_app.IsPasswordTitleShown());
    VmFileOperationResult result;
    CVmUserAction action(window());
    CVmFileJob job(action);
    // result is filled inside the job. The lambda always returns S_OK, so failures are read from
    // the job's own list afterwards, and each file's row state reaches the list as soon as the
    // operation reports it.
    job.Run([&](CVmFileJob& running) {
        result = operation.Run(items, running, [this](const VmRowState& state) { m_list->ApplyRowState(state); });
        return S_OK;
    });
    // The folders worked in and the target have new dates, and items may be
    // gone or new.
    std::vector<std::string> touched;
    // Every selected item and the target are refreshed, even when the job changed nothing.
    for (const VmFileOperationItem& item : items) touched.push_back(item.path);
    if (!target.empty()) touched.push_back(target);
    m_list->RefreshItems(touched);

    // A drive refusal, a target inside a source folder and failures are reported separately, so
    // one run can show several messages.
    if (result.driveRefused) VmMessageBox(VmLoadString(IDS_DRIVE_DISABLED), VmMessageIcon::None);
    if (!result.targetInsideSource.empty()) {
        VmMessageBox(VmFormatString(IDS_TARGET_INSIDE_SOURCE, result.targetInsideSource.c_str()),
                     VmMessageIcon::Exclamation, VmMessageButtons::Ok, window());
    }
    // Every failure, with its reason; the copies of "Decrypt to" that failed
    // without a code of their own are named as before.
    VmReportFailures(job.GetFailures(), window());
    // The failed files are listed only when the job recorded no failure of its own, so a file is
    // not reported twice.
    if (job.GetFailures().empty() && !result.failedFiles.empty()) {
        VmMessageBox(VmFormatString(IDS_DECRYPT_TO_FAILED, PathList(result.failedFiles).toUtf8().constData()),
                     VmMessageIcon::Exclamation, VmMessageButtons::Ok, window());
    }
}
