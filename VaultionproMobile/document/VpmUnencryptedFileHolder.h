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
// program leaves it the program's. The list of temporary copies records the
// identity of each copy's file system too, so that a copy on a stick pulled
// and put back as another device is still known, while another stick at its
// place is not the copy's device, and a file it has at the copy's path is
// never taken for the copy. Every list records the device each file lay on,
// so that the close tells a file whose device is gone from one deleted, or
// from one changed or replaced.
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

// What a list records of each file beside its device.
enum class VmFileRecords {
    None,
    // The file's identity (VmFileIdentity.h).
    Identities,
    // That and the identity of its file system.
    IdentitiesAndVolumes,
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
    // went during it, which lay on `device` as the decryption began; its
    // state is not read, so that a device gone by now still tells the close
    // why the file cannot be read.
    void AddDecrypted(const std::string& path, std::uint64_t device);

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
    // Whether the device the file lay on when it was added is no longer
    // there: where its identity is recorded, its file system as Look asks
    // it, else its device (VmItemDevices.h).
    bool IsDeviceGone(const std::string& path) const;

    // A change of the program's own: a recorded copy still as recorded when
    // it begins is recorded anew as the program's own write leaves it.
    void BeginOwnChange(const std::vector<std::string>& paths) override;
    void OwnWriteLeft(const std::string& path, const struct statx& left) override;
    void EndOwnChange() override;
    bool FollowsCopy(const std::string& path) const override { return m_identities.count(path) != 0; }

private:
    // The identity of the item at the path now, as the list records it;
    // false where nothing is there.
    bool ReadIdentity(const std::string& path, VmFileIdentity& identity) const;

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
