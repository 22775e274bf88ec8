// The set of files found unencrypted: a file is added while the access query
// it was given says it is not encrypted, or as a decryption left it, and
// dropped when it is found encrypted (or its state cannot be read). The
// program's own executable is never recorded, in whatever folder it lies.
// Paths are ordered by code unit, each once, and the files an item's path
// names are found at the cost of what they are (VmPathIndex.h).
//
// A list of copies the close deletes only while each is still the file the
// program wrote also records each file's identity as it is added
// (VmFileIdentity.h), and follows the program's own later changes of a copy
// still as recorded (VmOwnChange.h), so that an encryption of it in the
// program leaves it the program's. Every list records the file system each
// file lay on, as its folder told it, with the identity that file system
// carries (VmFileSystems.h), so that the close tells a file whose device is
// gone, or whose place another file system took (another stick, on whatever
// device number), from one deleted, or from one changed or replaced, and
// never works on another file system's file at its path; a stick put back
// as another device is still the file's.
#pragma once

#include "VaultionproMobile/files/IFileHandler.h"
#include "VaultionproMobile/files/VmAccessQuery.h"
#include "VaultionproMobile/files/VmFileIdentity.h"
#include "VaultionproMobile/files/VmItemDevices.h"
#include "VaultionproMobile/files/VmItemPath.h"
#include "VaultionproMobile/files/VmOwnChange.h"
#include "VaultionproMobile/files/VmPathIndex.h"

#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// What a list records of each file beside its file system.
enum class VmFileRecords {
    None,
    // The file's identity (VmFileIdentity.h).
    Identities,
};

class CVpmUnencryptedFileHolder : public IFileHandler, public IVmOwnChanges {
public:
    explicit CVpmUnencryptedFileHolder(VmAccessQuery accessOf, VmFileRecords records = VmFileRecords::None)
        : m_accessOf(std::move(accessOf)), m_records(records)
    {}

    // Adds an unencrypted file as it is now, recording it anew where the
    // list records identities.
    bool HandleFile(const std::string& path) override;
    // The same for a file the program's own write left as `left` tells
    // (null: as it is now): added and recorded so whatever stands at the
    // path now, its state not read, so that a change made after that write,
    // or another file put there even while it is being put, is another's.
    void Add(const std::string& path, const struct statx* left);

    // Adds a file the program wrote whose writing did not end as the
    // program's (a decryption another program's write stopped half-way):
    // never taken for the program's own, so the close keeps and names it.
    void AddNotOwn(const std::string& path);
    // Adds a file a decryption left in clear, or may have where its device
    // went during it, which lay on the file system as the decryption began;
    // its state is not read, so that a device gone by now still tells the
    // close why the file cannot be read.
    void AddDecrypted(const std::string& path, const VmFileSystemMet& fileSystem);

    const std::set<std::string>& GetFiles() const { return m_files.Paths(); }
    // The files at or below the item's path as it is spelled.
    std::vector<std::string> FilesAtOrBelow(const std::string& item) const { return m_files.AtOrBelow(item); }
    bool IsEmpty() const { return m_files.Paths().empty(); }
    void Clear();
    // The item was renamed: the file itself, or the files in the folder,
    // keep their places in the set under the new path.
    void Rename(const std::string& from, const std::string& to);
    // Drops the files the item's path names, at or below it, and their
    // records; returns their paths.
    std::vector<std::string> Forget(const CVmItemPath& item);
    // What stands at the path of one of the files now, its device asked
    // first (VmFileIdentity.h): the device it lay on no longer there, else
    // nothing, another file (or the copy changed, where the file system
    // cannot tell a change in place from another file), or the file
    // recorded. A file recorded without an identity (AddNotOwn,
    // AddDecrypted) is another's wherever its device is there; in a list
    // that records none, a file at the path is the one recorded.
    VmItemLook Look(const std::string& path) const;
    // Whether the file system the file lay on when it was added is no
    // longer there (pulled, its driver ended, or another at its place):
    // where its identity is recorded, as Look asks it, else as
    // VmItemDevices.h does.
    bool IsDeviceGone(const std::string& path) const;

    // A change of the program's own: a recorded copy still as recorded when
    // it begins is recorded anew as the program's own write leaves it.
    void BeginOwnChange(const std::vector<std::string>& paths) override;
    void OwnWriteLeft(const std::string& path, const struct statx& left) override;
    void EndOwnChange() override;
    bool FollowsCopy(const std::string& path) const override { return m_identities.count(path) != 0; }

private:
    VmAccessQuery m_accessOf;
    VmFileRecords m_records;
    CVmPathIndex m_files;
    // Of files in the set only, as are the devices.
    std::map<std::string, VmFileIdentity> m_identities;
    // For each change of the program's own under way, the recorded copies it
    // found as recorded.
    std::vector<std::vector<std::string>> m_noted;
    CVmItemDevices m_devices;
    mutable CVmFileIdentities m_reader;
};

// Whether the file name is the program's executable: "VAULTIONMOBILE.EXE" in
// any case, or the name of the running program's own file.
bool VmIsProgramExecutableName(const std::string& name);
