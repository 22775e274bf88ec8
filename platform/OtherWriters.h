// Whether another descriptor holds a file open for writing. A Windows open
// that shares a file with readers only is refused while a writer has the
// file; our share modes are advisory locks among our own openers
// (ShareLock.h), which a program that writes without a lock never meets. So
// before a file is changed in place this asks the system:
//
// - a read lease (F_SETLEASE with F_RDLCK on a descriptor open for reading)
//   is refused with EAGAIN while any descriptor of the file is open for
//   writing. It is granted only to the file's owner (or to a holder of
//   CAP_LEASE), and only on file systems that have leases;
// - otherwise the table of what the processes we may look at (the user's
//   own; every process for root) hold open for writing, read from
//   /proc/<pid>/fdinfo, /proc/<pid>/mountinfo and /proc/<pid>/ns/mnt, all
//   of a process reached from one descriptor of /proc/<pid>, so that a pid
//   reused meanwhile lends nothing of another process. It is read once per
//   piece of work that holds a WriterTableScope, and once per call without
//   one. The table never asks a file's file system: a stalled network or
//   FUSE mount would hold the job for as long as it stalls. /proc tells what a
//   descriptor refers to from the kernel's own record of the open file, in
//   one read of its fdinfo: the access mode ("flags:"), the mount and the
//   inode number ("mnt_id:" and "ino:", Linux 5.14 and later), and the
//   mount's file system (mountinfo), so a file reached through another
//   mount of the same file system (a bind mount, a sandbox's view) is the
//   same file. Where fdinfo has no inode number (an older kernel), a stat of
//   the descriptor's link in /proc/<pid>/fd that takes what the kernel has
//   cached stands in (told once through the notice).
//
// Not seen: a writer that opens the file after the check, and a writer the
// table cannot show (another user's process, or one whose /proc entries are
// closed to us). Readers are never refused. On a file system whose inode
// numbers repeat within one device (btrfs subvolumes), a writer of another
// subvolume's file with the same number refuses the file too.
#pragma once

#include "platform/WinTypes.h"

#include <sys/types.h>

#include <map>
#include <set>
#include <string>
#include <utility>

namespace vmplat {

// The files that descriptors open for writing hold, as /proc shows them at
// one moment.
class WriterTable {
public:
    void Read();
    // Whether a descriptor open for writing holds the file that our own
    // descriptor fd refers to.
    bool Holds(int fd) const;

private:
    // What mount ids stand for: the device of the mount's file system.
    std::map<int, dev_t> m_mounts;
    std::set<std::pair<dev_t, ino_t>> m_files;
};

// The writer table of one piece of work (a job over many files): read at
// the first file that no lease can answer for, and used for the rest of the
// work on the thread that holds the scope. Scopes nest; the innermost serves.
class WriterTableScope {
public:
    WriterTableScope();
    ~WriterTableScope();
    WriterTableScope(const WriterTableScope&) = delete;
    WriterTableScope& operator=(const WriterTableScope&) = delete;

    // The innermost scope of the calling thread, or null.
    static WriterTableScope* Current();
    const WriterTable& Table();

private:
    WriterTableScope* m_outer;
    WriterTable m_table;
    bool m_read = false;
};

// ERROR_SUCCESS when no descriptor holds the file open for writing (as far as
// it can be seen), ERROR_SHARING_VIOLATION when one does. A path that cannot
// be opened or looked at is left to the caller's own open (ERROR_SUCCESS).
DWORD CheckNoOtherWriter(const std::string& path);

// How CheckNoOtherWriter asks: a lease first, then the table (the program's
// way); the table alone, as where no lease can be had; the table alone, read
// as on a kernel whose fdinfo shows no inode numbers; or not at all.
enum class WriterCheckMode { LeaseThenTable, TableOnly, TableByStat, Off };
// Tests and benchmarks only; returns the mode before.
WriterCheckMode SetWriterCheckModeForTest(WriterCheckMode mode);

// Where the table tells, once a process, that it looks for writers the older
// kernels' way; null (the default) tells nothing.
using WriterTableNotice = void (*)(const char* text);
void SetWriterTableNotice(WriterTableNotice notice);

}  // namespace vmplat
