/*
 * Turns one state-query result into what a file row shows: VmCauseOf picks the cause, and each
 * cause sets the Status text id, whether and how the Encryption letters change, and the row
 * colour, with grey for problems, green for readable and red for missing keys.
 */
#include "VaultionproMobile/list/VmVaultionStatus.h"

#include "VaultionproMobile/files/VmRowState.h"
#include "VaultionproMobile/resources/VmResourceIds.h"

namespace {

const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kRed(200, 0, 0);

}  // namespace

QString VmVaultionLetters(VaultionType fileState)
{
    QString letters;
    // A state carrying the NONE bit gets no letters, whatever other kind bits it also holds.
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
    switch (VmCauseOf(code, fileState, userAccess)) {
    // The three grey causes leave setsLetters false, so the Encryption column keeps whatever
    // letters it had.
    case VmFileCause::Unreachable:
        columns.statusId = IDS_ACCESS_DENIED;
        columns.colour = kGrey;
        break;
    case VmFileCause::Unsupported:
        columns.statusId = IDS_UNSUPPORTED_VERSION;
        columns.colour = kGrey;
        break;
    case VmFileCause::Corrupted:
        columns.statusId = IDS_FILE_CORRUPTED;
        columns.colour = kGrey;
        break;
    // Plain clears the letters, leaves Status empty (id 0) and keeps the normal colour.
    case VmFileCause::Plain: columns.setsLetters = true; break;
    case VmFileCause::Readable:
        columns.setsLetters = true;
        columns.letters = VmVaultionLetters(fileState);
        columns.statusId = IDS_ENCRYPTED;
        columns.colour = kGreen;
        break;
    case VmFileCause::NoKey:
        columns.setsLetters = true;
        columns.letters = VmVaultionLetters(fileState);
        // Only a file with the mobile kind reads as a wrong password; other kinds stay
        // "encrypted", though red.
        columns.statusId = (fileState & VAULTION_TYPE_MOBILE) != 0 ? IDS_STATUS_INVALID_PASSWORD : IDS_ENCRYPTED;
        columns.colour = kRed;
        break;
    }
    return columns;
}
