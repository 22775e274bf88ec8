// What a row of the file list shows of its file, as read from the encryption
// manager: the state query's result, the file's state, the user's access
// and, while the list shows password titles, the file's password title. The
// worker reads it when it has done a file, and the list applies it on the
// user-interface thread.
#pragma once

#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

#include <string>

class CPvMobileVaultionManager;

struct VmRowState {
    std::string path;
    HRESULT code = HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
    VaultionType fileState = 0;
    VaultionType userAccess = 0;
    bool hasTitle = false;
    std::wstring title;
    // Read beside the manager, the file proved to be the manager's to read
    // (an interrupted translation lies beside it).
    bool askManager = false;
};

VmRowState VmReadRowState(CPvMobileVaultionManager* manager, const std::string& path, bool withTitle);

// What a state query's result says of its file. The list's Status column
// and the reason a failed command gives for the file both go by it.
enum class VmFileCause {
    // The file could not be found or opened.
    Unreachable,
    // Its trailer's format is not supported.
    Unsupported,
    // Any other failure of the query.
    Corrupted,
    Plain,
    // Encrypted, and a key of the user's opens it.
    Readable,
    // Encrypted, and no key of the user's opens it.
    NoKey,
};

VmFileCause VmCauseOf(HRESULT code, VaultionType fileState, VaultionType userAccess);
