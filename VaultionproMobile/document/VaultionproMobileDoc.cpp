#include "VaultionproMobile/document/VaultionproMobileDoc.h"

#include "VaultionproMobile/dialogs/VmTaskDialog.h"
#include "VaultionproMobile/files/VmDeleteCopy.h"
#include "VaultionproMobile/files/VmFileCopy.h"
#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/files/VmNumberedName.h"
#include "VaultionproMobile/framework/VmDialogSeam.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/jobs/VmFolderCopy.h"
#include "VaultionproMobile/resources/VmResourceIds.h"
#include "VaultionproMobile/resources/VmResources.h"
#include "VaultionproMobile/resources/VmStringTable.h"
#include "VaultionproMobile/session/VaultionproMobileAppState.h"
#include "VaultionproMobile/system/VmProfileValues.h"
#include "ZiVir/rtl/file/DeleteFileIgnoreAttributes.h"
#include "ZiVir/rtl/log/GoErrorText.h"
#include "encryption/engine/VmTranslationWatch.h"
#include "encryption/manager/PvMobileVaultionManager.h"
#include "encryption/translation/VmTranslationJournal.h"
#include "platform/LittleEndian.h"
#include "platform/TextConv.h"
#include "platform/WinError.h"

#include <algorithm>

namespace {

// The first word of a deployment resource, when the program carries one
// long enough.
bool ReadResourceWord(CVaultionproMobileAppState& app, UINT id, DWORD& word)
{
    DWORD size = 0;
    const BYTE* data = app.GetBinaryResourceData(id, &size);
    if (data == nullptr || size < sizeof(DWORD)) return false;
    word = vmplat::ReadLe<DWORD>(data);
    return true;
}

// Hands to `visit` each tree of the map whose folder is the path, as it is
// spelled, or a folder above it: the trees that may hold a record of the
// path, found without asking the others.
template <class Trees, class Visit>
void VisitTreesAbove(Trees& trees, const std::string& path, Visit visit)
{
    for (std::string folder = VmTrimSeparators(path);;) {
        const auto [first, last] = trees.equal_range(folder);
        for (auto tree = first; tree != last; ++tree) visit(tree->second);
        std::string parent = VmParentOf(folder);
        if (parent.empty() || parent == folder) break;
        folder = std::move(parent);
    }
}

}  // namespace

CVaultionproMobileDoc::CVaultionproMobileDoc(CVaultionproMobileAppState& app)
    : m_app(app), m_accessOf([this](const std::string& path) { return AccessOf(path); })
{}

CVaultionproMobileDoc::~CVaultionproMobileDoc() = default;

bool CVaultionproMobileDoc::Succeeded(CPvMobileVaultionManager* manager, const std::string& path, HRESULT hr)
{
    if (FAILED(hr)) VmNoteFailure(manager, path, hr);
    return SUCCEEDED(hr);
}

bool CVaultionproMobileDoc::OnNewDocument()
{
    if (!CVmDocument::OnNewDocument()) return false;
    ReadResourceWord(m_app, IDR_VPM_PERMISSION_FLAGS, m_permissionFlags);
    ReadResourceWord(m_app, IDR_VPM_CLOSE_FLAGS, m_closeFlags);
    // Copies that a run ended by a signal or a power cut left in clear.
    if ((m_closeFlags & kCloseDeleteCopies) != 0)
        VmRemoveOrphanedTempFolders((m_closeFlags & kCloseEraseOnFixedDrives) != 0);
    return true;
}

CPvMobileVaultionManager* CVaultionproMobileDoc::GetManager() const { return m_app.GetVaultionManager(); }

VaultionType CVaultionproMobileDoc::AccessOf(const std::string& path) const { return VmReadAccess(GetManager(), path); }

bool CVaultionproMobileDoc::DecryptFile(CPvMobileVaultionManager* manager, const std::string& source,
                                        const std::string& destination, DWORD mode)
{
    if (manager == nullptr) return false;
    const std::string folder = VmParentOf(destination);
    // The copy comes, and goes again where its decryption fails, in the
    // destination's folder.
    const CVmOwnChange change(this, {folder, destination});
    // Should either device go during the work, the failure is named for
    // that, and so is the copy it leaves.
    VmFolderEntry entry;
    const bool sourceSeen = VmStatEntry(source, entry);
    if (sourceSeen) CVmFileJob::NoteDevice(VmParentOf(source));
    const std::optional<VmFileSystemMet> target = CVmFileJob::NoteDevice(folder);
    // A temporary copy is the user's alone; another copy is made as a new
    // file is.
    const unsigned copyMode = (mode & kModeTemporaryCopy) != 0 ? 0600 : VmCopyModeFor(sourceSeen ? entry.mode : 0644);
    const VmFileCopy copied = VmCopyNewFile(source, destination, copyMode);
    if (copied != VmFileCopy::Made) {
        const DWORD error = GetLastError();
        LogLastWin32Error("DecryptFile::CopyFile");
        VmNoteCopyFailure(manager, source, destination, copied, error);
        return false;
    }
    if (manager->IsProxy()) return true;
    const std::wstring copy = vmplat::Utf8ToWide(destination);
    const bool temporary = (mode & kModeTemporaryCopy) != 0;
    // The copy is marked as the decryption's own, so that a write after it,
    // the program that opens it saving the user's edit, tells even in the
    // same second.
    const CVmTranslationWatch decryption(true);
    const HRESULT decrypted = manager->DecryptFile(copy);
    if (FAILED(decrypted) && CVmFileJob::IsDeviceGone(destination)) {
        Succeeded(manager, source, kVmDeviceGone);
        // The decryption may have gone on through its descriptor, or stopped
        // half-way with its journal beside the copy, which finishes it at
        // its next access: the copy may be in clear there, and is named
        // now and at close, as a file decrypted in place there is. A copied
        // folder's copy is named with its folder.
        VmNoteDeviceGone(destination);
        if (!target) return false;
        if (temporary) m_temporaryCopies.AddDecrypted(destination, *target);
        else if ((mode & kModeSameDrive) != 0) m_decryptedOnDevice.AddDecrypted(destination, *target);
        else if (CopiedFolderHolding(folder) == nullptr) m_decryptedToComputer.AddDecrypted(destination, *target);
        return false;
    }
    if (!Succeeded(manager, source, decrypted)) {
        // A decryption stopped half-way keeps its journal beside the copy
        // (another program wrote to it meanwhile): the copy is that
        // program's too now, kept and named at close. Otherwise nothing of
        // the copy changed, and it goes.
        if (!temporary && VmHasJournal(destination)) m_decryptedToComputer.AddNotOwn(destination);
        else DeleteFileIgnoreAttributes(copy);
        return false;
    }
    ForgetRecordsAt(CVmItemPath(destination));
    // Recorded as the decryption's own write left it: whatever comes after
    // is another's.
    struct statx left {};
    const struct statx* written = decryption.GetLeft(left) ? &left : nullptr;
    if (temporary) {
        m_temporaryCopies.Add(destination, written);
    } else if (CVmCreatedTree* tree = CopiedFolderHolding(VmParentOf(destination))) {
        // Made in a copied folder, it goes with the folder's other copies;
        // one on the source's device is offered for encryption first, as
        // any copy there is.
        tree->RecordPutInto(destination, written);
        if ((mode & kModeSameDrive) != 0) m_decryptedOnDevice.HandleFile(destination);
    } else if ((mode & kModeSameDrive) != 0) {
        m_decryptedOnDevice.HandleFile(destination);
    } else {
        m_decryptedToComputer.Add(destination, written);
    }
    return true;
}

CVmCreatedTree* CVaultionproMobileDoc::CopiedFolderHolding(const std::string& folder)
{
    CVmCreatedTree* holding = nullptr;
    VisitTreesAbove(m_createdTrees, folder, [&](CVmCreatedTree& tree) {
        if (holding == nullptr && tree.HoldsFolder(folder)) holding = &tree;
    });
    return holding;
}

bool CVaultionproMobileDoc::GetTempCopyDestination(const std::string& file, std::string& destination)
{
    std::string folder;
    if ((m_permissionFlags & kTempCopiesOnDevice) != 0) {
        folder = VmDeviceTempFolder(file);
    } else if ((m_permissionFlags & kOpenDecryptsInPlace) != 0) {
        destination = file;
        return true;
    } else {
        folder = m_tempFolder.Get();
    }
    if (folder.empty()) return false;
    std::string name;
    std::string extension;
    VmSplitFileName(VmFileNameOf(file), name, extension);
    destination = VmFindFreeName(folder, name, extension);
    return true;
}

void CVaultionproMobileDoc::ShowTempCopyWarning(QWidget* owner)
{
    if (VmGetProfileInt(kVmSettingsSection, L"HideTempWarning", 0) != 0) return;
    // The copy goes into the run's own folder, which the warning names.
    std::string folder = m_tempFolder.Get();
    if (folder.empty()) folder = VmUserTempFolder();
    CVmTaskDialog warning(owner);
    warning.setWindowTitle(VmLoadString(AFX_IDS_APP_TITLE));
    warning.SetMainInstruction(VmLoadString(IDS_WARNING));
    warning.SetContent(VmFormatString(IDS_TEMP_COPY_WARNING, folder.c_str()));
    warning.SetMainIcon(VmLoadIconImage(IDI_KEYS));
    warning.SetCheckBox(IDC_DONT_SHOW_AGAIN, VmLoadString(IDS_DONT_SHOW_AGAIN), false);
    warning.SetWidth(250);
    warning.AddButton(VmLoadString(IDS_OK), IDOK);
    warning.DoModal();
    if (warning.IsCheckBoxChecked()) VmWriteProfileInt(kVmSettingsSection, L"HideTempWarning", 1);
}

void CVaultionproMobileDoc::RemoveTemporaryCopy(const std::string& copy, CVmUserAction& action)
{
    const bool erase = (m_closeFlags & kCloseEraseOnFixedDrives) != 0;
    VmCopyDeletion outcome = VmCopyDeletion::Left;
    bool kept = false;
    CVmFileJob deletion(action);
    deletion.Run([&](CVmFileJob& job) {
        job.BeginFile(copy);
        // Only what the program wrote goes: a file of anybody's at its path
        // stays, and so does its record, for the close to name; so does the
        // copy on a device no longer there.
        const VmItemLook look = m_temporaryCopies.Look(copy);
        kept = look == VmItemLook::Another || look == VmItemLook::DeviceGone;
        if (kept) return S_OK;
        const CVmOwnChange change(this, {VmParentOf(copy), copy});
        outcome = VmDeleteDecryptedCopy(copy, erase);
        return S_OK;
    });
    if (kept) return;
    // Not deleted on a device no longer there, it is still on it, in clear:
    // kept as it was recorded, for the close to name. Its state cannot be
    // read there, which would drop it.
    if (outcome != VmCopyDeletion::Deleted && m_temporaryCopies.IsDeviceGone(copy)) return;
    // Gone, its state can no longer be read and the list drops it.
    m_temporaryCopies.HandleFile(copy);
}

void CVaultionproMobileDoc::AddDecryptedFile(const std::string& file, std::optional<VmFileSystemMet> fileSystem)
{
    if (fileSystem) {
        m_decryptedOnDevice.AddDecrypted(file, *fileSystem);
    } else {
        m_decryptedOnDevice.HandleFile(file);
    }
}

void CVaultionproMobileDoc::AddDecryptedFolder(const std::string& folder) { m_decryptedFolders.HandleFile(folder); }

void CVaultionproMobileDoc::ForgetRecordsAt(const CVmItemPath& item)
{
    // The program never puts an item where one stands: a copy recorded there
    // had gone unseen, perhaps still in clear elsewhere.
    for (std::string& lost : m_decryptedToComputer.Forget(item)) m_lostCopies.push_back(std::move(lost));
    for (CVpmUnencryptedFileHolder* files : {&m_decryptedOnDevice, &m_temporaryCopies}) files->Forget(item);
    for (CVpmUnencryptedFolderHolder* folders : {&m_decryptedFolders, &m_copiedFolders}) folders->Forget(item);
    for (const std::string& folder : m_treeFolders.Named(item)) {
        for (auto tree = m_createdTrees.find(folder); tree != m_createdTrees.end() && tree->first == folder;) {
            m_lostCopies.push_back(VmJoinPath(folder, std::string()));
            DropTree(tree++);
        }
    }
    // The trees left that may hold what the item names, under any spelling.
    for (const std::string& folder : m_treeFolders.Above(item.GetPath())) {
        const auto [first, last] = m_createdTrees.equal_range(folder);
        for (auto tree = first; tree != last; ++tree) {
            for (std::string& lost : tree->second.Forget(item)) m_lostCopies.push_back(std::move(lost));
        }
    }
}

void CVaultionproMobileDoc::DropTree(std::multimap<std::string, CVmCreatedTree>::iterator tree)
{
    for (std::vector<CVmCreatedTree*>& heard : m_ownChanges) std::erase(heard, &tree->second);
    const std::string folder = tree->first;
    m_createdTrees.erase(tree);
    if (m_createdTrees.count(folder) == 0) m_treeFolders.Erase(folder);
}

void CVaultionproMobileDoc::OnItemRenamed(const std::string& from, const std::string& to)
{
    if (from == to) return;
    // A rename that changes only the case keeps the item's own records.
    ForgetRecordsAt(CVmItemPath(to, from));
    for (CVpmUnencryptedFileHolder* files : {&m_decryptedOnDevice, &m_decryptedToComputer, &m_temporaryCopies})
        files->Rename(from, to);
    for (CVpmUnencryptedFolderHolder* folders : {&m_decryptedFolders, &m_copiedFolders}) folders->Rename(from, to);
    // Each tree of the item, or above it, follows; a tree keeps its place,
    // where the changes under way know it, as its folder's path changes.
    std::vector<std::multimap<std::string, CVmCreatedTree>::node_type> moved;
    for (auto entry = m_createdTrees.begin(); entry != m_createdTrees.end();) {
        const auto tree = entry++;
        if (!VmIsAtOrBelow(tree->first, from) && !VmIsAtOrBelow(from, tree->first)) continue;
        tree->second.Rename(from, to);
        if (tree->second.GetRoot() != tree->first) moved.push_back(m_createdTrees.extract(tree));
    }
    for (auto& node : moved) {
        if (m_createdTrees.count(node.key()) == 0) m_treeFolders.Erase(node.key());
        node.key() = node.mapped().GetRoot();
        m_treeFolders.Insert(node.key());
        m_createdTrees.insert(std::move(node));
    }
}

void CVaultionproMobileDoc::OnItemTrashed(const std::string& item)
{
    for (const std::string& folder : m_treeFolders.AtOrBelow(item)) {
        for (auto tree = m_createdTrees.find(folder); tree != m_createdTrees.end() && tree->first == folder;)
            DropTree(tree++);
    }
    // Nor are the items of a copied folder that went, which are not missing
    // from it.
    const CVmItemPath trashed(item);
    for (const std::string& folder : m_treeFolders.Above(item)) {
        const auto [first, last] = m_createdTrees.equal_range(folder);
        for (auto tree = first; tree != last; ++tree) static_cast<void>(tree->second.Forget(trashed));
    }
}

void CVaultionproMobileDoc::BeginOwnChange(const std::vector<std::string>& paths)
{
    m_ownChanges.emplace_back();
    for (CVpmUnencryptedFileHolder* copies : {&m_decryptedToComputer, &m_temporaryCopies})
        copies->BeginOwnChange(paths);
    // The paths each tree may hold, the trees in the order the paths name
    // them.
    std::vector<std::pair<CVmCreatedTree*, std::vector<std::string>>> named;
    for (const std::string& path : paths) {
        VisitTreesAbove(m_createdTrees, path, [&](CVmCreatedTree& tree) {
            const auto found =
                std::find_if(named.begin(), named.end(), [&](const auto& entry) { return entry.first == &tree; });
            if (found == named.end()) named.emplace_back(&tree, std::vector<std::string>{path});
            else found->second.push_back(path);
        });
    }
    for (const auto& [tree, itsPaths] : named) JoinOwnChange(*tree, itsPaths);
}

void CVaultionproMobileDoc::JoinOwnChange(CVmCreatedTree& tree, const std::vector<std::string>& paths)
{
    // Each change under way that the tree has not heard of yet began before
    // anything it holds was named: it hears of that change without paths,
    // and so settles as the outermost one ends.
    while (tree.ChangesUnderWay() + 1 < m_ownChanges.size()) {
        m_ownChanges[tree.ChangesUnderWay()].push_back(&tree);
        tree.BeginOwnChange({});
    }
    m_ownChanges.back().push_back(&tree);
    tree.BeginOwnChange(paths);
}

void CVaultionproMobileDoc::OwnWriteLeft(const std::string& path, const struct statx& left)
{
    for (CVpmUnencryptedFileHolder* copies : {&m_decryptedToComputer, &m_temporaryCopies})
        copies->OwnWriteLeft(path, left);
    VisitTreesAbove(m_createdTrees, path, [&](CVmCreatedTree& tree) { tree.OwnWriteLeft(path, left); });
}

void CVaultionproMobileDoc::EndOwnChange()
{
    for (CVpmUnencryptedFileHolder* copies : {&m_decryptedToComputer, &m_temporaryCopies}) copies->EndOwnChange();
    if (m_ownChanges.empty()) return;
    for (CVmCreatedTree* tree : m_ownChanges.back()) tree->EndOwnChange();
    m_ownChanges.pop_back();
}

bool CVaultionproMobileDoc::FollowsCopy(const std::string& path) const
{
    bool follows = m_decryptedToComputer.FollowsCopy(path) || m_temporaryCopies.FollowsCopy(path);
    VisitTreesAbove(m_createdTrees, path,
                    [&](const CVmCreatedTree& tree) { follows = follows || tree.FollowsCopy(path); });
    return follows;
}

bool CVaultionproMobileDoc::HoldsDecrypted(const std::string& item) const
{
    // What another file system at a recorded file's place holds is not the
    // file.
    for (const CVpmUnencryptedFileHolder* list : {&m_decryptedOnDevice, &m_decryptedToComputer, &m_temporaryCopies}) {
        for (const std::string& file : list->FilesAtOrBelow(item)) {
            if (!list->IsDeviceGone(file) && AccessOf(file) == VAULTION_TYPE_NONE) return true;
        }
    }
    VmFolderEntry entry;
    const bool isFile = VmStatEntry(item, entry) && entry.kind == VmEntryKind::File;
    // The parts of the decrypted and copied folders that lie in the item.
    CVpmUnencryptedFolderHolder within;
    for (const CVpmUnencryptedFolderHolder* list : {&m_decryptedFolders, &m_copiedFolders}) {
        for (const std::string& folder : list->GetFolders()) {
            const bool inItem = VmIsAtOrBelow(folder, item);
            if (!inItem && !VmIsAtOrBelow(item, folder)) continue;
            if (list->IsDeviceGone(folder)) continue;
            if (inItem) {
                within.HandleFile(folder);
            } else {
                if (isFile) return AccessOf(item) == VAULTION_TYPE_NONE;
                within.HandleFile(item);
            }
        }
    }
    std::set<std::string> files;
    within.CollectUnencryptedFiles(files, true, m_accessOf);
    return !files.empty();
}

void CVaultionproMobileDoc::AddCopiedFolder(const CVmCreatedTree& tree)
{
    const std::string& folder = tree.GetRoot();
    ForgetRecordsAt(CVmItemPath(folder));
    m_copiedFolders.HandleFile(folder);
    // It joins the changes under way once one names what it holds, so that
    // its folders are looked at when they end, with the others'.
    m_createdTrees.emplace(folder, tree);
    m_treeFolders.Insert(folder);
}
