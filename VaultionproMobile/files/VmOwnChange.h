// A change the program itself makes where it keeps records of the copies it
// made (VmCreatedTree.h): a file it rewrites where it lies (a copy it
// decrypts), or a folder it makes, removes or renames an entry in (a copy, a
// rename, a move to the trash, a deletion, and the journal an encryption or
// decryption in place writes beside a file and removes). Where no birth time
// is told, a copy is the program's only while it has the size and time the
// program left, and a copied folder while it has the time (VmFileIdentity.h),
// so each such change would pass the item off as the user's. Whoever keeps
// the records hears of the change before it begins and when it has ended: an
// item still as the program left it just before is taken as the change
// leaves it, and one the user had changed already stays the user's.
#pragma once

#include <string>
#include <vector>

class IVmOwnChanges {
public:
    virtual ~IVmOwnChanges() = default;
    // The program is about to change the items at these paths. Changes may
    // nest.
    virtual void BeginOwnChange(const std::vector<std::string>& paths) = 0;
    // The change begun last has ended.
    virtual void EndOwnChange() = 0;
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

private:
    IVmOwnChanges* m_records;
};
