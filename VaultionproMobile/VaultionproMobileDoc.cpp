/*
 * Carries out the document's file work through the encryption manager held by the application
 * state. When a new document starts, it reads the permission and close flags from deployment
 * resources. It also answers access queries and encrypts or decrypts files, either in place or by
 * copying the file to a new destination and decrypting the copy. Each successful decryption is
 * recorded in one of the handler lists (decrypted on the device, temporary copies, decrypted to
 * the computer). Folders and copied trees are recorded apart, and the temporary-copy helpers
 * choose where an opened file's copy goes and warn the user about it.
 */
#include "VaultionproMobile/VaultionproMobileDoc.h"

#include "VaultionproMobile/VaultionproMobileAppState.h"
#include "VaultionproMobile/VmDialogSeam.h"
#include "VaultionproMobile/VmFileCopy.h"
#include "VaultionproMobile/VmFolderCopy.h"
#include "VaultionproMobile/VmFolderListing.h"
#include "VaultionproMobile/VmNumberedName.h"
#include "VaultionproMobile/VmProfileValues.h"
#include "VaultionproMobile/VmResourceIds.h"
#include "VaultionproMobile/VmResources.h"
#include "VaultionproMobile/VmStringTable.h"
#include "VaultionproMobile/VmTaskDialog.h"
#include "ZiVir/rtl/DeleteFileIgnoreAttributes.h"
#include "ZiVir/rtl/GoErrorText.h"
#include "encryption/PvMobileVaultionManager.h"
#include "platform/LittleEndian.h"
#include "platform/TextConv.h"

namespace {

// The first word of a deployment resource, when the program carries one
// long enough.
bool ReadResourceWord(CVaultionproMobileAppState& app, UINT id, DWORD& word)
{
    DWORD size = 0;
    const BYTE* data = app.GetBinaryResourceData(id, &size);
    // When the resource is absent or shorter than four bytes, the flag keeps its earlier value,
    // because OnNewDocument ignores the false result.
    if (data == nullptr || size < sizeof(DWORD)) return false;
    // The word is read as little-endian, so it means the same on any host.
    word = vmplat::ReadLe<DWORD>(data);
    return true;
}

}  // namespace

// m_accessOf forwards each path to AccessOf, which asks the manager for that path's access.
CVaultionproMobileDoc::CVaultionproMobileDoc(CVaultionproMobileAppState& app)
    : m_app(app), m_accessOf([this](const std::wstring& path) { return AccessOf(path); })
{}

CVaultionproMobileDoc::~CVaultionproMobileDoc() = default;

bool CVaultionproMobileDoc::OnNewDocument()
{
    // The base class must succeed first; only then are the deployment flags read, and a failure
    // leaves them untouched.
    if (!CVmDocument::OnNewDocument()) return false;
    ReadResourceWord(m_app, IDR_VPM_PERMISSION_FLAGS, m_permissionFlags);
    ReadResourceWord(m_app, IDR_VPM_CLOSE_FLAGS, m_closeFlags);
    return true;
}

// May be null. EncryptFile and DecryptFile check for that, and AccessOf hands it to VmReadAccess,
// which answers 0 for null.
CPvMobileVaultionManager* CVaultionproMobileDoc::GetManager() const { return m_app.GetVaultionManager(); }

VaultionType CVaultionproMobileDoc::AccessOf(const std::wstring& path) const
{
    return VmReadAccess(GetManager(), path);
}

bool CVaultionproMobileDoc::EncryptFile(const std::wstring& source)
{
    CPvMobileVaultionManager* manager = GetManager();
    if (manager == nullptr) return false;
    // Encrypts with the vaultion type currently chosen in the application state; any failing
    // HRESULT becomes false.
    return SUCCEEDED(manager->EncryptFile(source, m_app.GetCurrentVaultionType()));
}

bool CVaultionproMobileDoc::DecryptFile(const std::wstring& source, const std::wstring& destination, DWORD mode)
{
    CPvMobileVaultionManager* manager = GetManager();
    if (manager == nullptr) return false;
    // An empty destination, or one equal to the source, means decrypt in place. A successful
    // in-place decryption is always listed as decrypted on the device, whatever the mode.
    if (destination.empty() || destination == source) {
        const bool decrypted = SUCCEEDED(manager->DecryptFile(source));
        if (decrypted) m_decryptedOnDevice.HandleFile(source);
        return decrypted;
    }

    // The copy helpers take UTF-8 paths.
    const std::string from = vmplat::WideToUtf8(source);
    const std::string to = vmplat::WideToUtf8(destination);
    // entry is filled only by VmStatEntry; when that stat fails, the source is treated as 0644
    // (owner read-write, others read).
    VmFolderEntry entry;
    // A temporary copy is the user's alone; another copy is made as a new
    // file is.
    const unsigned copyMode =
        (mode & kModeTemporaryCopy) != 0 ? 0600 : VmCopyModeFor(VmStatEntry(from, entry) ? entry.mode : 0644);
    // If the copy fails, the last system error is logged and nothing is decrypted.
    if (!VmCopyNewFile(from, to, copyMode)) {
        LogLastWin32Error("DecryptFile::CopyFile");
        return false;
    }
    // With a proxy manager the work ends after the copy: the copy is neither decrypted here nor
    // added to any list, yet true is returned.
    if (manager->IsProxy()) return true;
    // A failed decryption deletes the copy, so no encrypted duplicate is left at the destination.
    if (FAILED(manager->DecryptFile(destination))) {
        DeleteFileIgnoreAttributes(destination);
        return false;
    }
    // The same-drive bit is tested before the temporary-copy bit, so a mode with both is listed as
    // decrypted on the device; with neither bit, the copy counts as decrypted to the computer.
    if ((mode & kModeSameDrive) != 0) {
        m_decryptedOnDevice.HandleFile(destination);
    } else if ((mode & kModeTemporaryCopy) != 0) {
        m_temporaryCopies.HandleFile(destination);
    } else {
        m_decryptedToComputer.HandleFile(destination);
    }
    return true;
}

bool CVaultionproMobileDoc::GetTempCopyDestination(const std::wstring& file, std::wstring& destination)
{
    const std::string path = vmplat::WideToUtf8(file);
    std::string folder;
    // The permission flags pick the place in order: the device's temp folder first, then in-place
    // decryption (the file itself is the destination and no free name is sought), and otherwise
    // the run's temporary folder.
    if ((m_permissionFlags & kTempCopiesOnDevice) != 0) {
        folder = VmDeviceTempFolder(path);
    } else if ((m_permissionFlags & kOpenDecryptsInPlace) != 0) {
        destination = file;
        return true;
    } else {
        folder = m_tempFolder.Get();
    }
    // An empty folder gives false and leaves destination unchanged.
    if (folder.empty()) return false;
    std::string name;
    std::string extension;
    VmSplitFileName(VmFileNameOf(path), name, extension);
    // The new name is built in the chosen folder from the file's base name and extension.
    destination = vmplat::Utf8ToWide(VmFindFreeName(folder, name, extension));
    return true;
}

void CVaultionproMobileDoc::ShowTempCopyWarning(QWidget* owner)
{
    // The warning is skipped once the user has ticked the "don't show again" box, which stores 1
    // under HideTempWarning.
    if (VmGetProfileInt(kVmSettingsSection, L"HideTempWarning", 0) != 0) return;
    // The copy goes into the run's own folder, which the warning names.
    std::string folder = m_tempFolder.Get();
    // When the run has no folder yet, the warning names the user's temporary folder instead.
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
    // Only a ticked box writes the setting; the button the user pressed is not used.
    if (warning.IsCheckBoxChecked()) VmWriteProfileInt(kVmSettingsSection, L"HideTempWarning", 1);
}

// Folders go into their own list through the same HandleFile interface as files.
void CVaultionproMobileDoc::AddDecryptedFolder(const std::wstring& folder) { m_decryptedFolders.HandleFile(folder); }

void CVaultionproMobileDoc::AddCopiedFolder(const CVmCreatedTree& tree)
{
    // The wide form of the tree's root is the key, so copying the same root again replaces the
    // stored tree.
    const std::wstring folder = vmplat::Utf8ToWide(tree.GetRoot());
    m_copiedFolders.HandleFile(folder);
    m_createdTrees[folder] = tree;
}
