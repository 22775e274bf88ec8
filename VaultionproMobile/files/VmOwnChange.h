// A change the program itself makes where it keeps records of the copies it
// made (VmCreatedTree.h): a file it rewrites where it lies (a copy it
// decrypts, or encrypts or decrypts in place), an item it moves or removes
// (a rename, a move to the trash, a deletion), or a folder it makes, removes
// or renames an entry in (those, a copy, and the journal an encryption or
// decryption in place writes beside a file and removes). A copy is the
// program's only while it has the size and time the program left, and, where
// no birth time is told, a copied folder while it has the time
// (VmFileIdentity.h), so each such change would pass the item off as the
// user's. Whoever keeps
// the records hears of the change before it begins, of what the program's
// own write left of a file it rewrote, read from the program's own
// descriptor, and of the change's end. A file still as the program left it
// just before is taken as that write left it, so that whatever comes after
// the write is another's; one whose write did not end as the program's (a
// translation that failed) stays as it was. A folder still as the program
// left it is taken as the change leaves it, unless an item recorded in it
// went meanwhile that the change itself did not move or remove. An item the
// user had changed already stays the user's.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

class IVmOwnChanges {
public:
    virtual ~IVmOwnChanges() = default;
    // The program is about to change the items at these paths: the files
    // it rewrites, the items it moves or removes, and the folders it writes
    // into. Changes may nest.
    virtual void BeginOwnChange(const std::vector<std::string>& paths) = 0;
    // The program's own write left the file at the path, one of the change's
    // under way, as `left` tells.
    virtual void OwnWriteLeft(const std::string& path, const struct statx& left) = 0;
    // The change begun last has ended.
    virtual void EndOwnChange() = 0;
    // Whether the file at the path is a copy the records follow, so that the
    // program's own writes to it mark it as theirs (a modification time no
    // later write gives).
    virtual bool FollowsCopy(const std::string& path) const = 0;
};

// One change, from its making to its end; nothing is told where nobody
// keeps records (null). Its end leaves the thread's last error and errno as
// the change left them.
class CVmOwnChange {
public:
    CVmOwnChange(IVmOwnChanges* records, const std::vector<std::string>& paths);
    ~CVmOwnChange();
    CVmOwnChange(const CVmOwnChange&) = delete;
    CVmOwnChange& operator=(const CVmOwnChange&) = delete;

    // The program's own write left the file at the path as `left` tells.
    void WriteLeft(const std::string& path, const struct statx& left) const;
    // Whether the records follow the file at the path as a copy.
    bool FollowsCopy(const std::string& path) const { return m_records && m_records->FollowsCopy(path); }

private:
    IVmOwnChanges* m_records;
};
