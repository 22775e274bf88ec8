// The document's close check: what is still decrypted when the user closes
// the main window. First it offers to encrypt again what is unencrypted on
// the device (Cancel keeps the program open), then it deletes, or securely
// erases, the decrypted copies as the close-time flags say. The long parts
// (collecting, encrypting, erasing) run as file jobs, all of one action: a
// file the offer reaches after a stick was pulled, whichever job or question
// that comes in, is named for the device, and one on the stick put back is
// encrypted there.
#include "VaultionproMobile/dialogs/VmTaskDialog.h"
#include "VaultionproMobile/dialogs/VpmUnencryptedFileWarning.h"
#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/files/FlatFileIterator.h"
#include "VaultionproMobile/files/VmDeleteCopy.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmMountPoint.h"
#include "VaultionproMobile/files/VmParallelAccess.h"
#include "VaultionproMobile/files/VmProgramFiles.h"
#include "VaultionproMobile/files/VmRemovableDrive.h"
#include "VaultionproMobile/files/VmRowState.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFailureReportDlg.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmJobFileHandler.h"
#include "VaultionproMobile/jobs/VmUserAction.h"
#include "VaultionproMobile/jobs/VpmFileOpHandler.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "encryption/base/VmHResult.h"
#include "encryption/base/VmLog.h"
#include "encryption/trailer/VmTranslationFile.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/OtherWriters.h"
#include "platform/WinError.h"

#include <QMainWindow>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <tuple>

namespace {

// Gathers the files a walk finds, but the program's own executable.
class CFileGatherer : public IFileHandler {
public:
    bool HandleFile(const std::string& path) override
    {
        if (!VmIsProgramExecutableName(VmFileNameOf(path))) files.push_back(path);
        return true;
    }

    std::vector<std::string> files;
};

// The files of the list that are still unencrypted, their states read side
// by side; with `unreadable`, those whose state cannot be read are added to
// it with the read's result.
std::set<std::string> UnencryptedOf(CPvMobileVaultionManager* manager, const std::vector<std::string>& files,
                                    std::map<std::string, HRESULT>* unreadable = nullptr)
{
    std::vector<HRESULT> codes;
    const std::vector<VaultionType> access = VmReadAccessInParallel(manager, files, &codes);
    std::set<std::string> unencrypted;
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (access[i] == VAULTION_TYPE_NONE) unencrypted.insert(files[i]);
        if (FAILED(codes[i]) && unreadable != nullptr) unreadable->emplace(files[i], codes[i]);
    }
    return unencrypted;
}

// Why the state of a file could not be read, the read's result given: S_FALSE
// where there is no file at the path any more. Where the read says only that
// the file did not open, the reason its open gives.
HRESULT WhyUnread(const std::string& path, HRESULT code)
{
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? S_FALSE : vmplat::HResultFromErrno(errno);
    if (code != VM_E_STATE_OPEN) return code;
    CVmTranslationFile file;
    const HRESULT opened = file.Open(VmRealPathOf(path), CVmTranslationFile::Access::Read);
    return FAILED(opened) ? opened : code;
}

// Whether the file reads as encrypted now, so that the offer passes it over
// without a word. One whose state cannot be read (gone, its device gone, an
// error of its driver) was unencrypted when the offer collected it: it is
// offered still, and the encryption the user asks for names what stands in
// its way.
bool ReadsEncrypted(CPvMobileVaultionManager* manager, const std::string& path)
{
    const VmRowState state = VmReadRowState(manager, path, false);
    return SUCCEEDED(state.code) && state.userAccess != VAULTION_TYPE_NONE;
}

// From the worker: the folders the files lie in were met as the close
// collected them, so that each one's device is known to the rest of the
// close, also where the files the offer reaches after a pull lie in a
// folder it has not reached before.
void NoteFoldersOf(const std::set<std::string>& files)
{
    std::set<std::string> folders;
    for (const std::string& file : files) folders.insert(VmParentOf(file));
    for (const std::string& folder : folders) CVmFileJob::NoteDevice(folder);
}

// The files of the set that are not the program's own (VmProgramFiles.h):
// Encrypt passes over those, so the close neither counts nor offers them.
std::set<std::string> UsersFilesOf(std::set<std::string> files)
{
    const CVmProgramFiles own(VmGetExecutableFolder());
    std::erase_if(files, [&own](const std::string& path) { return own.IsOwnFile(path); });
    return files;
}

}  // namespace

bool CVaultionproMobileDoc::CanCloseFrame(QMainWindow* frame)
{
    CVmUserAction close(frame);
    bool result = true;
    if (!m_unattended && (m_closeFlags & kCloseChecks) != 0) {
        if ((m_closeFlags & kCloseOfferDecrypted) != 0) result = OfferToEncryptDecrypted(close);
        if (result && !m_unattended && (m_closeFlags & (kCloseScanFolder | kCloseScanDrive)) != 0)
            result = OfferToEncryptScanned(close);
    }
    // A close that nobody watches may begin while a question of this one is
    // open (a signal, the display gone); it dismisses the question, and this
    // close goes on without questions, whatever that answer was.
    if (m_unattended) {
        // Nobody is there to answer: what is decrypted on the device stays
        // as the user left it, and the copies go as the flags say.
        VmLogMessage("CanCloseFrame - closing without questions");
        // What the offer would have asked about is named instead.
        if ((m_closeFlags & kCloseChecks) != 0 && (m_closeFlags & kCloseOfferDecrypted) != 0) LogLeftInClear(close);
    } else if (!result) {
        return false;
    }
    // A close nobody watches may have begun while the offer's questions were
    // open: the copies are looked at as its changes left them before any goes.
    m_offer.reset();

    if (m_decryptedToComputer.IsEmpty() && m_copiedFolders.GetFolders().empty() && m_temporaryCopies.IsEmpty() &&
        m_lostCopies.empty())
        return true;
    if ((m_closeFlags & kCloseDeleteCopies) == 0) {
        if (m_unattended) LogCopiesKept();
        return true;
    }

    CopiesLeft left;
    if ((m_closeFlags & kCloseAskBeforeDeleting) == 0) {
        DeleteFiles(m_decryptedToComputer, close, left);
        DeleteFiles(m_temporaryCopies, close, left);
        DeleteFolders(left);
    } else {
        bool all = true;
        bool yes = m_unattended || AskBeforeDeleting(frame, all);
        // The question's default answer.
        if (m_unattended) yes = all = true;
        if (yes) {
            DeleteFiles(m_temporaryCopies, close, left);
            if (all) {
                DeleteFiles(m_decryptedToComputer, close, left);
                DeleteFolders(left);
            }
        }
    }
    ReportCopiesLeft(frame, left);
    return true;
}

bool CVaultionproMobileDoc::OfferEach(const std::set<std::string>& paths, CVmUserAction& close)
{
    // One change around every encryption the offer makes: each copied folder
    // they write into is looked at once, as it ends, not once for each copy
    // (VmCreatedTree.h). What the user does in one between two questions is
    // the user's all the same.
    m_offer.emplace(this, std::vector<std::string>());
    const bool goesOn = AskAndEncryptEach(paths, close);
    m_offer.reset();
    return goesOn;
}

bool CVaultionproMobileDoc::AskAndEncryptEach(const std::set<std::string>& paths, CVmUserAction& close)
{
    QWidget* const owner = close.GetWindow();
    CPvMobileVaultionManager* const manager = GetManager();
    CVpmUnencryptedFileWarning warning(static_cast<DWORD>(paths.size()), owner);
    CVpmFileOpHandler encrypt(manager, true, m_app.GetCurrentVaultionType(), this);
    // Under "Yes for all" the files left in clear are named once, at the end.
    std::vector<VmFileFailure> failures;
    for (const std::string& path : paths) {
        // Once the close goes on unattended, the rest is not asked about.
        if (m_unattended) break;
        if (ReadsEncrypted(manager, path)) continue;
        const CVpmUnencryptedFileWarning::Choice choice = warning.Decide(path);
        if (choice == CVpmUnencryptedFileWarning::Choice::Stop) return false;
        if (choice != CVpmUnencryptedFileWarning::Choice::Encrypt) continue;
        // A job of the close's: the devices the jobs before it met are
        // known to it.
        CVmFileJob job(close);
        job.Run([&](CVmFileJob& running) {
            running.BeginFile(path);
            return encrypt.Apply(path);
        });
        failures.insert(failures.end(), job.GetFailures().begin(), job.GetFailures().end());
        if (warning.GetLastAnswer() != static_cast<int>(IDS_YES_FOR_ALL)) {
            // Said before the next question.
            ReportFailures(failures, owner);
            failures.clear();
        }
    }
    // Said before the close goes on: these files stay in clear.
    ReportFailures(failures, owner);
    return true;
}

void CVaultionproMobileDoc::ReportFailures(const std::vector<VmFileFailure>& failures, QWidget* owner) const
{
    if (!m_unattended) return VmReportFailures(failures, owner);
    for (const VmFileFailure& failure : failures) {
        VmLogError("CanCloseFrame - '", failure.path,
                   "' was not encrypted again: ", VmFailureText(failure).toStdString(), " (0x",
                   VmHex(static_cast<std::uint32_t>(failure.code)), ")");
    }
}

bool CVaultionproMobileDoc::OfferToEncryptDecrypted(CVmUserAction& close)
{
    std::vector<VmFileFailure> unread;
    const std::set<std::string> paths = DecryptedInClear(close, unread);
    // Named before anything is asked: nothing can be done for them now.
    ReportFailures(unread, close.GetWindow());
    return OfferEach(paths, close);
}

std::set<std::string> CVaultionproMobileDoc::DecryptedInClear(CVmUserAction& close, std::vector<VmFileFailure>& unread)
{
    std::set<std::string> paths;
    std::set<std::string> onGoneDevices;
    std::map<std::string, HRESULT> unreadable;
    // Read now: the job's events may change the list meanwhile.
    std::set<std::string> files = m_decryptedOnDevice.GetFiles();
    CVmFileJob collect(close);
    collect.Run([&](CVmFileJob&) {
        // A folder on a device that is gone holds nothing the walk can find,
        // and what another file system at its place holds is not its own:
        // the folder itself is named. So is a file, never read there.
        for (const std::string& folder : m_decryptedFolders.GetFolders()) {
            if (m_decryptedFolders.IsDeviceGone(folder)) onGoneDevices.insert(VmJoinPath(folder, std::string()));
        }
        for (auto file = files.begin(); file != files.end();) {
            if (m_decryptedOnDevice.IsDeviceGone(*file)) {
                onGoneDevices.insert(*file);
                file = files.erase(file);
            } else {
                ++file;
            }
        }
        m_decryptedFolders.CollectUnencryptedFiles(files, false, m_accessOf);
        // Counted as asked about: unencrypted and the user's.
        paths = UsersFilesOf(
            UnencryptedOf(GetManager(), std::vector<std::string>(files.begin(), files.end()), &unreadable));
        NoteFoldersOf(paths);
        // Of the files whose state cannot be read, those whose device is
        // gone are named with that reason, and those still there with the
        // reason their read gives; one the user deleted from a device that is
        // still there is passed over.
        for (auto file = unreadable.begin(); file != unreadable.end();) {
            if (m_decryptedOnDevice.IsDeviceGone(file->first)) {
                onGoneDevices.insert(file->first);
                file = unreadable.erase(file);
            } else if ((file->second = WhyUnread(file->first, file->second)) == S_FALSE) {
                file = unreadable.erase(file);
            } else {
                ++file;
            }
        }
        return S_OK;
    });
    std::set<std::string> named = onGoneDevices;
    for (const auto& [file, code] : unreadable) named.insert(file);
    for (const std::string& path : UsersFilesOf(std::move(named))) {
        const auto code = unreadable.find(path);
        unread.push_back({path, code != unreadable.end() ? code->second : kVmDeviceGone, std::nullopt});
    }
    return paths;
}

void CVaultionproMobileDoc::LogLeftInClear(CVmUserAction& close)
{
    std::vector<VmFileFailure> unread;
    for (const std::string& path : DecryptedInClear(close, unread))
        VmLogError("CanCloseFrame - left in clear on the device: '", path, "'");
    for (const VmFileFailure& failure : unread) {
        VmLogError("CanCloseFrame - left in clear on the device: '", failure.path,
                   "': ", VmFailureText(failure).toStdString());
    }
}

void CVaultionproMobileDoc::LogCopiesKept() const
{
    std::vector<std::string> copies;
    for (const CVpmUnencryptedFileHolder* list : {&m_decryptedToComputer, &m_temporaryCopies})
        copies.insert(copies.end(), list->GetFiles().begin(), list->GetFiles().end());
    copies.insert(copies.end(), m_copiedFolders.GetFolders().begin(), m_copiedFolders.GetFolders().end());
    for (const std::string& path : copies)
        VmLogError("CanCloseFrame - copy kept, the close-time flags do not delete copies: '", path, "'");
}

bool CVaultionproMobileDoc::OfferToEncryptScanned(CVmUserAction& close)
{
    std::string root = m_currentFolder;
    // The drive of the current folder is the volume that holds it.
    if ((m_closeFlags & kCloseScanDrive) != 0) root = VmMountPointOf(m_currentFolder);
    if (root.empty()) return true;
    std::set<std::string> found;
    CVmFileJob scan(close);
    scan.Run([&](CVmFileJob& job) {
        CFileGatherer files;
        CVmJobFileHandler reporting(job, files);
        CFlatFileIterator walk(root, &reporting, true);
        walk.Run();
        found = UsersFilesOf(UnencryptedOf(GetManager(), files.files));
        NoteFoldersOf(found);
        return S_OK;
    });
    return OfferEach(found, close);
}

bool CVaultionproMobileDoc::AskBeforeDeleting(QWidget* owner, bool& all) const
{
    CVmTaskDialog question(owner);
    question.setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    question.SetMainInstruction(VmLoadString(IDS_DELETE_DECRYPTED_FILES));
    question.SetMainIcon(VmLoadIconImage(IDI_KEYS));
    question.SetWidth(200);
    question.AddRadioButton(VmLoadString(IDS_DELETE_ALL_DECRYPTED), IDC_DELETE_ALL_DECRYPTED);
    question.AddRadioButton(VmLoadString(IDS_DELETE_TEMPORARY_ONLY), IDC_DELETE_TEMPORARY_ONLY);
    question.AddButton(VmLoadString(IDS_BUTTON_YES), IDYES);
    question.AddButton(VmLoadString(IDS_BUTTON_NO), IDNO);
    const int answer = question.DoModal();
    all = question.GetSelectedRadioButton() == IDC_DELETE_ALL_DECRYPTED;
    return answer == IDYES;
}

void CVaultionproMobileDoc::DeleteFiles(CVpmUnencryptedFileHolder& list, CVmUserAction& close, CopiesLeft& left)
{
    if (list.IsEmpty()) return;
    const bool erase = (m_closeFlags & kCloseEraseOnFixedDrives) != 0;
    CVmFileJob deletion(close);
    deletion.Run([&](CVmFileJob& job) {
        // Their folders, which may be copied ones, are looked at once.
        const CVmOwnChange deletions(this, {});
        for (const std::string& path : list.GetFiles()) {
            job.BeginFile(path);
            // Its device first: a copy that device no longer holds is named
            // for it, whatever the kernel still tells of the copy.
            const VmItemLook look = list.Look(path);
            if (look == VmItemLook::DeviceGone) {
                left.deviceGone.push_back(path);
                continue;
            }
            if (look == VmItemLook::Another) {
                left.changed.push_back(path);
                continue;
            }
            // Deleted under another program's writes, the copy would leave
            // that program writing to a file without a name.
            if (vmplat::CheckNoOtherWriter(path) == ERROR_SHARING_VIOLATION) {
                left.inUse.push_back(path);
                continue;
            }
            const CVmOwnChange change(this, {VmParentOf(path), path});
            const VmCopyDeletion outcome = VmDeleteDecryptedCopy(path, erase);
            // Not found, or not deleted, on a device no longer there: still
            // on it, as it was.
            if (outcome != VmCopyDeletion::Deleted && list.IsDeviceGone(path)) left.deviceGone.push_back(path);
            else if (outcome == VmCopyDeletion::NotFound) left.notFound.push_back(path);
            else if (outcome == VmCopyDeletion::Left) left.stay.push_back(path);
        }
        // Emptied at once: a close after a lost display, which may come from
        // inside this job's event loop, finds nothing left to do here.
        list.Clear();
        return S_OK;
    });
}

void CVaultionproMobileDoc::DeleteFolders(CopiesLeft& left)
{
    const std::vector<std::string> folders(m_copiedFolders.GetFolders().begin(), m_copiedFolders.GetFolders().end());
    struct Outcome {
        VmTreeDeletion deletion = VmTreeDeletion::NotFound;
        VmTreeLeft left;
    };
    std::vector<Outcome> outcomes(folders.size());
    // What other programs hold open for writing is read once for all copies.
    const vmplat::WriterTableScope writers;
    // A folder below another sorts after it: one the program made inside
    // another of its copies goes first, so that it does not keep that one.
    for (std::size_t index = folders.size(); index-- > 0;) {
        const auto [first, last] = m_createdTrees.equal_range(folders[index]);
        if (first == last) continue;
        // It leaves the folder that holds it, which may be a copied one.
        const CVmOwnChange change(this, {VmParentOf(folders[index]), folders[index]});
        // Each record of the name is looked at; one is the folder there now.
        Outcome& outcome = outcomes[index];
        for (auto tree = first; tree != last; ++tree)
            outcome.deletion = std::max(outcome.deletion, tree->second.DeleteCreated(outcome.left));
    }
    for (std::size_t index = 0; index < folders.size(); ++index) {
        const std::string& folder = folders[index];
        if (m_createdTrees.count(folder) == 0) {
            VmLogMessage("CanCloseFrame - not deleting a folder the program did not make: '", folder, "'");
            continue;
        }
        const Outcome& outcome = outcomes[index];
        left.changed.insert(left.changed.end(), outcome.left.kept.begin(), outcome.left.kept.end());
        left.notFound.insert(left.notFound.end(), outcome.left.notFound.begin(), outcome.left.notFound.end());
        left.inUse.insert(left.inUse.end(), outcome.left.inUse.begin(), outcome.left.inUse.end());
        left.heldDeleted.insert(left.heldDeleted.end(), outcome.left.heldDeleted.begin(),
                                outcome.left.heldDeleted.end());
        const std::string text = VmJoinPath(folder, std::string());
        if (outcome.deletion == VmTreeDeletion::NotFound) left.notFound.push_back(text);
        if (outcome.deletion == VmTreeDeletion::DeviceGone) left.deviceGone.push_back(text);
        // Named with the copies kept: kept for what it holds, or not the
        // folder the program made.
        if (outcome.deletion == VmTreeDeletion::Kept) left.changed.push_back(text);
        if (outcome.deletion != VmTreeDeletion::Failed) continue;
        if (m_unattended) {
            VmLogError("CanCloseFrame - failed to delete the folder '", text, "'");
            continue;
        }
        VmMessageBox(QString::asprintf("Failed to Delete Folder :%s", text.c_str()), VmMessageIcon::None);
    }
    // Copies whose records went while they were away from their paths.
    left.notFound.insert(left.notFound.end(), m_lostCopies.begin(), m_lostCopies.end());
    m_lostCopies.clear();
}

void CVaultionproMobileDoc::ReportCopiesLeft(QWidget* owner, const CopiesLeft& left) const
{
    const QString inUse = VmFailureReason(HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION));
    const QString heldDeleted = VmLoadString(IDS_COPIES_DELETED_HELD);
    const QString deviceGone = VmFailureReason(kVmDeviceGone);
    if (m_unattended) {
        for (const std::string& path : left.changed)
            VmLogMessage("CanCloseFrame - copy kept, changed or replaced since it was made: '", path, "'");
        for (const std::string& path : left.stay) VmLogError("CanCloseFrame - copy left on the disk: '", path, "'");
        for (const std::string& path : left.inUse)
            VmLogError("CanCloseFrame - copy left on the disk: '", path, "': ", inUse.toStdString());
        for (const std::string& path : left.heldDeleted)
            VmLogError("CanCloseFrame - copy left on the disk: '", path, "': ", heldDeleted.toStdString());
        for (const std::string& path : left.deviceGone)
            VmLogError("CanCloseFrame - copy left on the disk: '", path, "': ", deviceGone.toStdString());
        for (const std::string& path : left.notFound)
            VmLogError("CanCloseFrame - copy not found where it was made: '", path, "'");
        return;
    }
    const auto lines = [](const std::vector<std::string>& paths) {
        QStringList names;
        for (const std::string& path : paths) names.append(QString::fromUtf8(path));
        return names;
    };
    QStringList stay = lines(left.stay);
    for (const std::string& path : left.inUse) stay.append(VmReasonLine(path, inUse));
    for (const std::string& path : left.heldDeleted) stay.append(VmReasonLine(path, heldDeleted));
    for (const std::string& path : left.deviceGone) stay.append(VmReasonLine(path, deviceGone));
    std::vector<CVmFailureReportDlg::List> lists;
    for (const auto& [names, id, name] : {std::tuple(lines(left.changed), IDS_COPIES_CHANGED, "changedCopies"),
                                          std::tuple(stay, IDS_COPIES_NOT_DELETED, "copiesLeft"),
                                          std::tuple(lines(left.notFound), IDS_COPIES_NOT_FOUND, "copiesNotFound")}) {
        if (!names.isEmpty()) lists.push_back({VmLoadString(id), names, QString::fromLatin1(name)});
    }
    if (lists.empty()) return;
    // However many copies it names, the report fits the screen.
    CVmFailureReportDlg report(lists, QString(), owner);
    CVmDialogSeam::Current().RunModal(report);
}
