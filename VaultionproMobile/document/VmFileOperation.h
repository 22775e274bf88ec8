// The file work of the Encrypt, Decrypt and "Decrypt to" commands over the
// items the user selected, as the worker does it, item by item in list
// order:
// - a file is encrypted or decrypted in place, or decrypted to a new name in
//   the target folder ("Decrypt to"), which never replaces anything; its
//   state is read again at once and handed to the list;
// - a folder is walked and every file below it encrypted or decrypted in
//   place; for "Decrypt to" its contents are first copied into a new folder
//   the program makes in the target (numbered like files), and that copy is
//   decrypted.
// A file encrypted or decrypted in place, selected or below a folder, goes
// one road (CVpmFileOpHandler), so it fails and is reported alike; the
// document makes the copies of "Decrypt to" and remembers what was
// decrypted: files and folders in place, and the copies.
// "Decrypt to" into a drive the permission flags do not allow ends the whole
// operation at that item (files and folders alike), and so does a target
// inside a folder that is to be copied into it; what was done stays done.
#pragma once

#include "VaultionproMobile/files/VmRowState.h"
#include "VaultionproMobile/jobs/VpmFileOpHandler.h"

#include <QString>

#include <functional>
#include <string>
#include <vector>

class CPvMobileVaultionManager;
class CVaultionproMobileDoc;
class CVmFileJob;

struct VmFileOperationItem {
    std::string path;
    bool folder = false;
};

struct VmFileOperationResult {
    // The drive permission stopped the operation (message 10040).
    bool driveRefused = false;
    // The folder that was to be copied into itself or below itself.
    std::string targetInsideSource;
    // "Decrypt to": the files whose copy or decryption failed.
    std::vector<std::string> failedFiles;
};

class CVmFileOperation {
public:
    using RowRead = std::function<void(const VmRowState& state)>;

    // On the user-interface thread; `target` is empty for Encrypt and
    // Decrypt. The document hands over its manager and the encryption type
    // now: the worker reads neither from the application.
    CVmFileOperation(CVaultionproMobileDoc& document, const std::string& target, bool encrypt, bool inPlace,
                     bool withTitles);

    // On the worker. `rowRead` is called on the user-interface thread with
    // each file item's new state.
    VmFileOperationResult Run(const std::vector<VmFileOperationItem>& items, CVmFileJob& job, const RowRead& rowRead);

private:
    // False ends the operation.
    bool DoFile(const std::string& path, CVmFileJob& job, VmFileOperationResult& result);
    bool DoFolder(const std::string& path, CVmFileJob& job, VmFileOperationResult& result);
    // Whether the flags let decrypted data go from the path's drive into the
    // target; `sameDrive` tells which drive it is.
    bool IsDriveAllowed(const std::string& path, bool& sameDrive) const;

    CVaultionproMobileDoc& m_document;
    CPvMobileVaultionManager* m_manager;
    // Every file encrypted or decrypted in place goes through it.
    CVpmFileOpHandler m_fileOp;
    std::string m_target;
    bool m_encrypt;
    bool m_inPlace;
    bool m_withTitles;
    std::string m_targetMount;
    // The progress display's title after a folder copy ("Files copy").
    QString m_programTitle;
};

// Whether the target folder is the folder itself or lies below it (links
// resolved).
bool VmIsInsideFolder(const std::string& target, const std::string& folder);
