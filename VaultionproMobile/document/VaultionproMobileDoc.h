// The program's document. It holds no file of its own: it carries the two
// deployment flag words that shape the user interface and the exit, remembers
// which files and folders the user decrypted during the run, and makes the
// decrypted copies ("Decrypt to", and the copies the list opens). The
// encryption manager is the application state's, which it hands on to the
// file operations; files encrypted and decrypted in place go their one road
// (CVpmFileOpHandler). Its close check deals with what was left decrypted:
// it offers to encrypt it again and deletes the decrypted copies
// (VaultionproMobileDocClose.cpp).
//
// The lists are used by one thread at a time: the user-interface thread, or
// the worker of a file job while the user-interface thread waits for it.
#pragma once

#include "VaultionproMobile/document/VpmFileMonitor.h"
#include "VaultionproMobile/document/VpmUnencryptedFileHolder.h"
#include "VaultionproMobile/document/VpmUnencryptedFolderHolder.h"
#include "VaultionproMobile/files/VmAccessQuery.h"
#include "VaultionproMobile/files/VmCreatedTree.h"
#include "VaultionproMobile/files/VmFileSystems.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmPathIndex.h"
#include "VaultionproMobile/files/VmTempFolders.h"
#include "VaultionproMobile/framework/VmDocument.h"
#include "platform/WinTypes.h"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class CPvMobileVaultionManager;
class CVaultionproMobileAppState;
class CVmUserAction;
class QWidget;
struct VmFileFailure;

class CVaultionproMobileDoc : public CVmDocument, public IVmOwnChanges {
public:
    // Permission flags: what the user may do with decrypted data.
    static constexpr DWORD kAllowDecrypt = 0x01;
    static constexpr DWORD kAllowDecryptToSameDrive = 0x02;
    static constexpr DWORD kAllowDecryptToOtherDrive = 0x04;
    static constexpr DWORD kOpenDecryptsInPlace = 0x10;
    static constexpr DWORD kTempCopiesOnDevice = 0x20;
    static constexpr DWORD kDefaultPermissionFlags = 0x07;
    // Close-time flags: what happens to decrypted data at exit.
    static constexpr DWORD kCloseChecks = 0x01;
    static constexpr DWORD kCloseDeleteCopies = 0x02;
    static constexpr DWORD kCloseAskBeforeDeleting = 0x04;
    static constexpr DWORD kCloseEraseOnFixedDrives = 0x08;
    static constexpr DWORD kCloseOfferDecrypted = 0x10;
    static constexpr DWORD kCloseScanFolder = 0x20;
    static constexpr DWORD kCloseScanDrive = 0x40;
    static constexpr DWORD kDefaultCloseFlags = 0x17;
    // Modes of DecryptFile.
    static constexpr DWORD kModeSameDrive = 0x02;
    static constexpr DWORD kModeOtherDrive = 0x04;
    static constexpr DWORD kModeTemporaryCopy = 0x08;

    // The state outlives the document.
    explicit CVaultionproMobileDoc(CVaultionproMobileAppState& app);
    ~CVaultionproMobileDoc() override;

    CVaultionproMobileAppState& GetApp() const { return m_app; }
    // The application's manager now; null when there is none.
    CPvMobileVaultionManager* GetManager() const;
    // The user's access to the file as the manager reads it.
    VaultionType AccessOf(const std::string& path) const;

    // The flags from the deployment resources "VPM" 131 and 136, where the
    // program carries them (a resource shorter than 4 bytes changes nothing).
    bool OnNewDocument() override;
    bool CanCloseFrame(QMainWindow* frame) override;
    // A close that nobody watches (the session ends, the process is told to
    // stop): no questions; each one takes its default answer, so the copies
    // are deleted or erased as the close-time flags say.
    void SetUnattended(bool unattended) { m_unattended = unattended; }

    // Decrypts a copy of the source at the destination, where nothing may
    // be yet, through the manager given, and records the copy as the mode
    // says (see the modes above); a copy whose decryption fails is deleted.
    // A failure is noted for the running job under the source's path.
    bool DecryptFile(CPvMobileVaultionManager* manager, const std::string& source, const std::string& destination,
                     DWORD mode);

    // Where the open road puts the readable copy of an encrypted file: a new
    // name in the run's private folder, in "VM_Temp" on the file's device
    // (0x20), or the file itself (0x10 alone). False when the folder cannot
    // be had.
    bool GetTempCopyDestination(const std::string& file, std::string& destination);
    // The warning before a temporary copy is made, unless the user switched
    // it off ("HideTempWarning").
    void ShowTempCopyWarning(QWidget* owner);
    // A temporary copy that nothing opened: deleted, or erased as the
    // close-time flags say, as a file job of the action, and no longer one
    // of the copies. One that cannot be removed stays one for the close.
    void RemoveTemporaryCopy(const std::string& copy, CVmUserAction& action);

    // A file decrypted in place, a folder decrypted in place, and one that
    // "Decrypt to" made. A file told with the file system it lay on as its
    // decryption began (VmFileSystems.h) is recorded with that, unread: one
    // whose device went during or right after its decryption is named at
    // close as on a device no longer there.
    void AddDecryptedFile(const std::string& file, std::optional<VmFileSystemMet> fileSystem = std::nullopt);
    void AddDecryptedFolder(const std::string& folder);
    void AddCopiedFolder(const CVmCreatedTree& tree);
    // The item was renamed: what the run decrypted or made in it (files and
    // folders decrypted in place, decrypted copies, the folders of "Decrypt
    // to" and every item made in them) follows it to the new path, so that
    // the close check and the trash's refusal still find them. What was
    // recorded at or below the new path had left it: those records go.
    void OnItemRenamed(const std::string& from, const std::string& to);
    // The item went to the trash: what "Decrypt to" made at or below it is
    // no longer the close's to delete, and its record hides no other.
    void OnItemTrashed(const std::string& item);
    // A change of the program's own (VmOwnChange.h): the copies the close
    // deletes, alone and in the folders "Decrypt to" made, hear of it; each
    // copied folder only of the changes under way from the first that names
    // a path it may hold, so that a change costs what it names. A command
    // over many files, and the close's offer, open one around them all, so
    // that each folder written into is looked at once.
    void BeginOwnChange(const std::vector<std::string>& paths) override;
    void OwnWriteLeft(const std::string& path, const struct statx& left) override;
    void EndOwnChange() override;
    bool FollowsCopy(const std::string& path) const override;
    // Whether the item is or holds a decrypted file of this run that is
    // still unencrypted: one decrypted in place, a decrypted copy, or a file
    // in a folder decrypted in place or made by "Decrypt to", on the file
    // system it was recorded on (another stick at its place holds none).
    // The close check offers to encrypt the first kind again and deletes the
    // copies, which it could do for neither in the trash.
    bool HoldsDecrypted(const std::string& item) const;

    DWORD GetPermissionFlags() const { return m_permissionFlags; }
    void SetPermissionFlags(DWORD flags) { m_permissionFlags = flags; }
    DWORD GetCloseFlags() const { return m_closeFlags; }
    void SetCloseFlags(DWORD flags) { m_closeFlags = flags; }
    const std::string& GetCurrentFolder() const { return m_currentFolder; }
    void SetCurrentFolder(const std::string& folder) { m_currentFolder = folder; }

    CVpmFileMonitor& GetFileMonitor() { return m_fileMonitor; }
    CVpmUnencryptedFileHolder& GetDecryptedOnDevice() { return m_decryptedOnDevice; }
    CVpmUnencryptedFileHolder& GetDecryptedToComputer() { return m_decryptedToComputer; }
    CVpmUnencryptedFileHolder& GetTemporaryCopies() { return m_temporaryCopies; }
    CVpmUnencryptedFolderHolder& GetCopiedFolders() { return m_copiedFolders; }
    CVpmUnencryptedFolderHolder& GetDecryptedFolders() { return m_decryptedFolders; }

private:
    // True for a success; a failure is noted for the running job's report.
    static bool Succeeded(CPvMobileVaultionManager* manager, const std::string& path, HRESULT hr);
    // Steps of CanCloseFrame, each running its file jobs as jobs of the one
    // action the close is, in its window; false keeps the program open.
    bool OfferToEncryptDecrypted(CVmUserAction& close);
    // What the offer asks about: the files decrypted on the device, alone
    // or in a folder decrypted in place, that are the user's and read as
    // unencrypted, collected as a file job, which notes the devices of their
    // folders for the rest of the close. Those whose device is no longer
    // there (pulled, detached, its driver ended), or whose place another
    // file system took, cannot be asked about: each file, or each folder
    // decrypted in place there (with a trailing "/"), is added to `unread`
    // with that reason, and nothing of the other file system is. So is
    // each file still there whose state cannot be read (another program
    // holds it, its driver fails), with the reason its read gives; one no
    // longer there, on a device that is, is passed over.
    std::set<std::string> DecryptedInClear(CVmUserAction& close, std::vector<VmFileFailure>& unread);
    // For a close that nobody watches, one log line for each: the files
    // decrypted on the device it leaves in clear (with the reason where
    // their state cannot be read), and the copies the close-time flags keep.
    void LogLeftInClear(CVmUserAction& close);
    void LogCopiesKept() const;
    bool OfferToEncryptScanned(CVmUserAction& close);
    // Asks about each path not found encrypted now, in order, and encrypts
    // those the user chose as a file job each, naming those left in clear
    // before the next question (after "Yes for all", once at the end);
    // false when the user cancelled. One change of the program's own is
    // under way around it all (m_offer).
    bool OfferEach(const std::set<std::string>& paths, CVmUserAction& close);
    bool AskAndEncryptEach(const std::set<std::string>& paths, CVmUserAction& close);
    // Names the files an encryption at close left in clear, as the commands
    // do, or logs them when nobody is there to read it.
    void ReportFailures(const std::vector<VmFileFailure>& failures, QWidget* owner) const;
    // The deletion question; true to delete, with `all` for every decrypted
    // file rather than temporary copies only.
    bool AskBeforeDeleting(QWidget* owner, bool& all) const;
    // The copies a deletion could not remove.
    struct CopiesLeft {
        // Still on the disk.
        std::vector<std::string> stay;
        // Not at their paths: moved away unseen, perhaps still in clear.
        std::vector<std::string> notFound;
        // Changed or replaced since the program made them: kept.
        std::vector<std::string> changed;
        // Held open for writing by another program: kept, and named with
        // the stay.
        std::vector<std::string> inUse;
        // Copied folders kept only by copies deleted from them that another
        // program still holds open (VmTreeLeft): named with the stay.
        std::vector<std::string> heldDeleted;
        // Copies and copied folders on a device no longer there: named with
        // the stay, for that reason.
        std::vector<std::string> deviceGone;
    };
    // Deletes (or erases) the files of the list and empties it, noting in
    // `left` those it could not remove.
    void DeleteFiles(CVpmUnencryptedFileHolder& list, CVmUserAction& close, CopiesLeft& left);
    // Deletes what "Decrypt to" made, a copied folder made inside another
    // first, and names what stays in the order of the folders.
    void DeleteFolders(CopiesLeft& left);
    // The program made an item at the path, or renamed one there: the
    // records of whatever stood at or below it before go, under any
    // spelling of the path that names it on its device. A copy whose record
    // goes so had left its path unseen: the close names it.
    void ForgetRecordsAt(const CVmItemPath& item);
    // The copied folder the program made at the path, if any.
    CVmCreatedTree* CopiedFolderHolding(const std::string& folder);
    // The tree joins the changes under way it has not heard of (with no
    // paths), then hears of the one begun last, with these paths.
    void JoinOwnChange(CVmCreatedTree& tree, const std::vector<std::string>& paths);
    // The tree's records go, the path it had named as not found at close.
    void DropTree(std::multimap<std::string, CVmCreatedTree>::iterator tree);
    // Says which copies stay: in a message, or in the log when nobody is
    // there to read it.
    void ReportCopiesLeft(QWidget* owner, const CopiesLeft& left) const;

    CVaultionproMobileAppState& m_app;
    VmAccessQuery m_accessOf;
    DWORD m_permissionFlags = kDefaultPermissionFlags;
    DWORD m_closeFlags = kDefaultCloseFlags;
    bool m_unattended = false;
    CVpmFileMonitor m_fileMonitor;
    CVpmUnencryptedFileHolder m_decryptedOnDevice{m_accessOf};
    // Deleted at close only while still the files the program wrote.
    CVpmUnencryptedFileHolder m_decryptedToComputer{m_accessOf, VmFileRecords::Identities};
    CVpmUnencryptedFileHolder m_temporaryCopies{m_accessOf, VmFileRecords::Identities};
    CVpmUnencryptedFolderHolder m_copiedFolders;
    CVpmUnencryptedFolderHolder m_decryptedFolders;
    std::string m_currentFolder;

    // What the program made for each copied folder, by the folder's path;
    // a copy renamed to the name of one that left keeps its own record. The
    // folders' paths are indexed too, to find those an item's path names.
    std::multimap<std::string, CVmCreatedTree> m_createdTrees;
    CVmPathIndex m_treeFolders;
    // Copies and copied folders whose records went while they were not at
    // their paths, named at close as not found where the program made them.
    std::vector<std::string> m_lostCopies;
    // For each change of the program's own under way, the trees that heard
    // of it, which hear of its end.
    std::vector<std::vector<CVmCreatedTree*>> m_ownChanges;
    // The change around the close's offer, ended before the close deletes
    // anything, should another close (one nobody watches) begin while the
    // offer's questions are open.
    std::optional<CVmOwnChange> m_offer;
    CVmPrivateTempFolder m_tempFolder;
};
