#include "VaultionproMobile/jobs/VpmFileOpHandler.h"

#include "VaultionproMobile/files/VmFolderListing.h"
#include "VaultionproMobile/jobs/VmFailureReport.h"
#include "VaultionproMobile/jobs/VmFileJob.h"
#include "VaultionproMobile/session/PvVpMobileAppBase.h"
#include "encryption/engine/VmTranslationWatch.h"
#include "encryption/manager/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <utility>

CVpmFileOpHandler::CVpmFileOpHandler(CPvMobileVaultionManager* manager, bool encrypt, VaultionType types,
                                     IVmOwnChanges* records, Decrypted decrypted)
    : m_manager(manager),
      m_encrypt(encrypt),
      m_types(types),
      m_records(records),
      m_decrypted(std::move(decrypted)),
      m_programFiles(VmGetExecutableFolder())
{}

bool CVpmFileOpHandler::PassesOver(const std::string& path) const
{
    if (!m_programFiles.IsOwnFile(path)) return false;
    CVmFileJob::NoteFailure({path, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), std::nullopt, true});
    return true;
}

HRESULT CVpmFileOpHandler::Apply(const std::string& path)
{
    if (m_manager == nullptr) return E_FAIL;
    if (PassesOver(path)) return HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED);
    // The file system the file lies on as its work begins, as its folder
    // tells it: the one to ask should the work fail, and the one a decrypted
    // file is recorded with, which may be gone by then.
    std::optional<VmFileSystemMet> fileSystem;
    if (VmFolderEntry entry; VmStatEntry(path, entry)) fileSystem = CVmFileJob::NoteDevice(VmParentOf(path));
    // Reached once its device was gone (a FUSE kernel still answers a look
    // from what its ended driver told it): never begun, the file lies there
    // as it was.
    if (CVmFileJob::IsDeviceGone(path)) {
        VmNoteFailure(nullptr, path, kVmDeviceGone);
        return kVmDeviceGone;
    }
    const std::wstring wide = vmplat::Utf8ToWide(path);
    const CVmOwnChange change(m_records, {path, VmParentOf(path)});
    // A copy the close deletes is marked as the program's own write, so
    // that a write after it tells even in the same second.
    const CVmTranslationWatch translation(change.FollowsCopy(path));
    const HRESULT hr = m_encrypt ? m_manager->EncryptFile(wide, m_types) : m_manager->DecryptFile(wide);
    if (FAILED(hr) && fileSystem && CVmFileJob::IsDeviceGone(path)) {
        // The work may have ended, or stopped half-way, through the
        // descriptor before what it asked by path failed: a decryption may
        // have left the file in clear on the device.
        VmNoteDeviceGone(path);
        if (!m_encrypt && m_decrypted) m_decrypted(path, fileSystem);
        return kVmDeviceGone;
    }
    // Named when the job ends.
    if (FAILED(hr)) {
        VmNoteFailure(m_manager, path, hr);
        return hr;
    }
    struct statx left {};
    // The agent translates in a process of its own: what it left is read at
    // the path once it is done.
    const bool told = m_manager->IsProxy() ? ::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW,
                                                     STATX_BASIC_STATS | STATX_BTIME, &left) == 0
                                           : translation.GetLeft(left);
    if (told) change.WriteLeft(path, left);
    if (!m_encrypt && m_decrypted) m_decrypted(path, fileSystem);
    return hr;
}

bool CVpmFileOpHandler::HandleFile(const std::string& path)
{
    Apply(path);
    return true;
}
