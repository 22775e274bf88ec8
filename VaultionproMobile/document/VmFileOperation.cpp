#include "VaultionproMobile/document/VmFileOperation.h"

#include "VaultionproMobile/document/VaultionproMobileDoc.h"
#include "VaultionproMobile/files/FlatFileIterator.h"
#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmMountPoint.h"
#include "VaultionproMobile/files/VmNumberedName.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmFolderCopy.h"
#include "VaultionproMobile/jobs/VmJobFileHandler.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"

#include <climits>
#include <cstdlib>
#include <functional>

namespace {

std::string Resolved(const std::string& path)
{
    char resolved[PATH_MAX] = "";
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : std::string();
}

// Where the command works in place, the document hears of each file as its
// decryption ends, not at the job's end: a device that goes meanwhile takes
// nothing decrypted before it out of the close's sight. The copies that
// "Decrypt to" decrypts are its folders' own.
CVpmFileOpHandler::Decrypted RecordedIn(CVaultionproMobileDoc& document, bool inPlace)
{
    if (!inPlace) return nullptr;
    return std::bind_front(&CVaultionproMobileDoc::AddDecryptedFile, &document);
}

}  // namespace

bool VmIsInsideFolder(const std::string& target, const std::string& folder)
{
    const std::string inner = Resolved(target);
    const std::string outer = Resolved(folder);
    if (inner.empty() || outer.empty()) return false;
    if (inner == outer) return true;
    return inner.compare(0, outer.size(), outer) == 0 && (outer == "/" || inner[outer.size()] == '/');
}

CVmFileOperation::CVmFileOperation(CVaultionproMobileDoc& document, const std::string& target, bool encrypt,
                                   bool inPlace, bool withTitles)
    : m_document(document),
      m_manager(document.GetManager()),
      m_fileOp(m_manager, encrypt, document.GetApp().GetCurrentVaultionType(), &document,
               RecordedIn(document, inPlace)),
      m_target(target),
      m_encrypt(encrypt),
      m_inPlace(inPlace),
      m_withTitles(withTitles),
      m_programTitle(VmLoadString(AFX_IDS_APP_TITLE))
{}

VmFileOperationResult CVmFileOperation::Run(const std::vector<VmFileOperationItem>& items, CVmFileJob& job,
                                            const RowRead& rowRead)
{
    VmFileOperationResult result;
    if (!m_target.empty()) m_targetMount = VmMountPointOf(m_target);
    // One change around them all: each copied folder the command writes
    // into is looked at once, at its end.
    const CVmOwnChange command(&m_document, {});
    for (const VmFileOperationItem& item : items) {
        if (!item.folder) {
            if (!DoFile(item.path, job, result)) break;
            // The source's row shows the file's state now, also when it
            // stays encrypted ("Decrypt to").
            VmRowState state = VmReadRowState(m_manager, item.path, m_withTitles);
            job.PostToUi([rowRead, state] { rowRead(state); });
        } else if (!DoFolder(item.path, job, result)) {
            break;
        }
    }
    return result;
}

bool CVmFileOperation::IsDriveAllowed(const std::string& path, bool& sameDrive) const
{
    const DWORD flags = m_document.GetPermissionFlags();
    sameDrive = VmMountPointOf(path) == m_targetMount;
    return sameDrive ? (flags & CVaultionproMobileDoc::kAllowDecryptToSameDrive) != 0
                     : (flags & CVaultionproMobileDoc::kAllowDecryptToOtherDrive) != 0;
}

bool CVmFileOperation::DoFile(const std::string& path, CVmFileJob& job, VmFileOperationResult& result)
{
    std::string destination;
    bool sameDrive = true;
    if (!(m_target.empty() && m_inPlace)) {
        if (!IsDriveAllowed(path, sameDrive)) {
            result.driveRefused = true;
            return false;
        }
        std::string name;
        std::string extension;
        VmSplitFileName(VmFileNameOf(path), name, extension);
        destination = VmFindFreeName(m_target, name, extension);
    }
    job.BeginFile(path);
    // Encrypting is always in place, whatever the target.
    if (m_encrypt || destination.empty()) {
        m_fileOp.Apply(path);
        return true;
    }
    if (m_fileOp.PassesOver(path)) return true;
    const DWORD mode = sameDrive ? CVaultionproMobileDoc::kModeSameDrive : CVaultionproMobileDoc::kModeOtherDrive;
    if (!m_document.DecryptFile(m_manager, path, destination, mode) && !m_inPlace) result.failedFiles.push_back(path);
    return true;
}

bool CVmFileOperation::DoFolder(const std::string& path, CVmFileJob& job, VmFileOperationResult& result)
{
    std::string walkRoot = path;
    CVmCreatedTree tree;
    if (!m_inPlace) {
        if (VmIsInsideFolder(m_target, path)) {
            result.targetInsideSource = path;
            return false;
        }
        bool sameDrive = true;
        if (!IsDriveAllowed(path, sameDrive)) {
            result.driveRefused = true;
            return false;
        }
        if (m_fileOp.PassesOver(path)) return true;
        bool created = false;
        {
            // The new folder is made in the target, which may be a copied
            // folder of the program's.
            const CVmOwnChange change(&m_document, {m_target});
            created = tree.CreateRoot(m_target, VmFileNameOf(path));
        }
        if (!created) {
            VmNoteLastError(path);
            return true;
        }
        job.SetTitle(QStringLiteral("Files copy"));
        VmCopyFolderContents(path, tree, &job, [this](const std::string& item) { return m_fileOp.PassesOver(item); });
        job.SetTitle(m_programTitle);
        walkRoot = tree.GetRoot();
        // Remembered before its copies are decrypted, so that each copy and
        // each folder is the program's as its decryption leaves it (every
        // translation is a change of the program's own), and whatever the
        // user does while the job goes on is the user's.
        if (!m_encrypt) m_document.AddCopiedFolder(tree);
    }
    // Recorded with its device before the walk: should the device go during
    // it, the close still names the folder. It stays recorded whatever
    // became of its files.
    if (!m_encrypt && m_inPlace) m_document.AddDecryptedFolder(walkRoot);
    CVmJobFileHandler reporting(job, m_fileOp);
    CFlatFileIterator walk(walkRoot, &reporting, true);
    walk.Run();
    return true;
}
