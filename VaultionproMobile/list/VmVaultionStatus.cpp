#include "VaultionproMobile/list/VmVaultionStatus.h"

#include "VaultionproMobile/resources/VmResourceIds.h"
#include "encryption/base/VmHResult.h"

namespace {

const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(200, 0, 0);

// The path was not found.
constexpr HRESULT kPathNotFound = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
// The trailer's format is not supported.
constexpr HRESULT kNotSupported = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);

}  // namespace

QString VmVaultionLetters(VaultionType fileState)
{
    QString letters;
    if ((fileState & VAULTION_TYPE_NONE) != 0) return letters;
    if ((fileState & VAULTION_TYPE_COMMON) != 0) letters += QLatin1Char('C');
    if ((fileState & VAULTION_TYPE_GROUP) != 0) letters += QLatin1Char('G');
    if ((fileState & VAULTION_TYPE_INDIVIDUAL) != 0) letters += QLatin1Char('I');
    if ((fileState & VAULTION_TYPE_MOBILE) != 0) letters += QLatin1Char('M');
    return letters;
}

VmVaultionColumns VmDescribeVaultionState(HRESULT code, VaultionType fileState, VaultionType userAccess)
{
    VmVaultionColumns columns;
    if (code == kPathNotFound || code == VM_E_STATE_OPEN) {
        columns.statusId = IDS_ACCESS_DENIED;
        columns.colour = kGrey;
        return columns;
    }
    if (code == kNotSupported) {
        columns.statusId = IDS_UNSUPPORTED_VERSION;
        columns.colour = kGrey;
        return columns;
    }
    if (FAILED(code)) {
        columns.statusId = IDS_FILE_CORRUPTED;
        columns.colour = kGrey;
        return columns;
    }
    columns.setsLetters = true;
    if (userAccess != 0 && fileState == VAULTION_TYPE_NONE) return columns;
    columns.letters = VmVaultionLetters(fileState);
    if (userAccess != 0) {
        columns.statusId = IDS_ENCRYPTED;
        columns.colour = kGreen;
    } else {
        columns.statusId = (fileState & VAULTION_TYPE_MOBILE) != 0 ? IDS_STATUS_INVALID_PASSWORD : IDS_ENCRYPTED;
        columns.colour = kRed;
    }
    return columns;
}
