// What the file list shows for a file's encryption state: the Status text,
// the key-kind letters of the Encryption column and the row's text colour,
// from the result of the manager's state query, by what it says of the file
// (VmCauseOf).
#pragma once

#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

#include <QColor>
#include <QString>

struct VmVaultionColumns {
    // The Status text's id; 0 leaves the column empty.
    UINT statusId = 0;
    // False leaves the Encryption column as it was.
    bool setsLetters = false;
    QString letters;
    // Invalid for the list's normal text colour.
    QColor colour;
};

// The columns for a query's code, the file's state and the user's access.
VmVaultionColumns VmDescribeVaultionState(HRESULT code, VaultionType fileState, VaultionType userAccess);

// "C" (common), "G" (group), "I" (individual), "M" (mobile) for each kind
// the file is encrypted for, in that order; nothing for a plain file.
QString VmVaultionLetters(VaultionType fileState);
