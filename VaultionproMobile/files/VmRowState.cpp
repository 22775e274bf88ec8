/*
 * Reads what a list row shows of a file from the encryption manager, and turns a state query's
 * result into the cause that the Status column and failed commands report. VmCauseOf takes a row's
 * code, fileState and userAccess.
 */
#include "VaultionproMobile/files/VmRowState.h"

#include "encryption/base/VmHResult.h"
#include "encryption/manager/PvMobileVaultionManager.h"
#include "platform/TextConv.h"

VmRowState VmReadRowState(CPvMobileVaultionManager* manager, const std::string& path, bool withTitle)
{
    VmRowState row;
    row.path = path;
    // With no manager or no path, the row keeps its default code, ERROR_FILE_NOT_FOUND, which
    // VmCauseOf reports as Unreachable.
    if (manager == nullptr || path.empty()) return row;
    const std::wstring wide = vmplat::Utf8ToWide(path);
    row.code = manager->GetFileVaultionState(wide, row.fileState, row.userAccess);
    if (withTitle) {
        BOOL sameTitle = FALSE;
        manager->GetPasswordTitle(wide, row.title, &sameTitle);
        row.hasTitle = true;
    }
    return row;
}

VmFileCause VmCauseOf(HRESULT code, VaultionType fileState, VaultionType userAccess)
{
    if (code == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) || code == VM_E_STATE_OPEN) return VmFileCause::Unreachable;
    // The trailer's format is not supported.
    if (code == HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)) return VmFileCause::Unsupported;
    if (FAILED(code)) return VmFileCause::Corrupted;
    // A successful query with no access bits yields NoKey before the file's state is looked at.
    if (userAccess == 0) return VmFileCause::NoKey;
    return fileState == VAULTION_TYPE_NONE ? VmFileCause::Plain : VmFileCause::Readable;
}
