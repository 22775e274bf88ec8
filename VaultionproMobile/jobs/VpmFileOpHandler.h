// The one road of every file the program encrypts or decrypts in place: the
// files the user selects, the files below the folders the user selects, a
// file opened in place and a file encrypted again at exit. It works through
// the manager and for the encryption types it was given, read once by the
// user-interface thread, so that the worker never asks the application. A
// failure is the engine's to log and is noted for the running job's report;
// it never stops a walk: the rows show each file's real state. The program's
// own files (VmProgramFiles.h) are passed over, and noted as such. Each
// translation is a change of the program's own (VmOwnChange.h) to the file,
// told what the engine's own write left of it (VmTranslationWatch.h), and to
// its folder, where the journal beside the file comes and goes. A file whose
// device goes during its work is named with that reason, whatever the engine
// met then: the work goes on through the descriptor it holds, and only what
// it asks by path fails. So is a file the command reaches once the device it
// lay on is gone (the rest of a folder's files after a pull), as left as it
// was; a file gone from a device still there no longer exists. The devices
// are the action's the job runs in (CVmFileJob::NoteDevice), so that every
// command, and the close in each of its jobs, names a pulled stick alike,
// and works on a stick put back, the device last met there, as on any.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"
#include "VaultionproMobile/files/VmFileSystems.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmProgramFiles.h"
#include "encryption/base/VaultionType.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CPvMobileVaultionManager;

class CVpmFileOpHandler : public IFileHandler {
public:
    // Hears, on the worker, of each file a decryption left in clear as it
    // ends, and of each it may have left so, one whose device went during
    // it; `fileSystem` is the one the file lay on as the decryption began,
    // as its folder told it (VmFileSystems.h), where it could be read.
    using Decrypted = std::function<void(const std::string& path, std::optional<VmFileSystemMet> fileSystem)>;

    // `types` is used only when encrypting. The program's own files are
    // those of this moment. `records` (may be null) hears of each file's
    // translation as a change of the program's own, and `decrypted` (may be
    // empty) of each file decrypted.
    CVpmFileOpHandler(CPvMobileVaultionManager* manager, bool encrypt, VaultionType types, IVmOwnChanges* records,
                      Decrypted decrypted = nullptr);

    // Encrypts or decrypts the file in place; the manager's result (E_FAIL
    // without a manager, which is not noted as the file's failure),
    // HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED) where the file's device
    // went before or during the work, or
    // HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED) for a file of the program's
    // own, which the manager never sees.
    HRESULT Apply(const std::string& path);
    // Whether the item is one of the program's own files or its data folder,
    // which every command passes over; such an item is noted as passed over.
    bool PassesOver(const std::string& path) const;
    // Apply, and the walk goes on whatever the result.
    bool HandleFile(const std::string& path) override;

private:
    CPvMobileVaultionManager* m_manager;
    bool m_encrypt;
    VaultionType m_types;
    IVmOwnChanges* m_records;
    Decrypted m_decrypted;
    CVmProgramFiles m_programFiles;
};
