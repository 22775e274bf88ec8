// The modification time that marks a file as this program's own last write
// left it. File systems that keep times to the second (ext4 with 128-byte
// inodes) or to two (FAT) give another program's write that keeps the size
// and lands in the same second as ours the very times ours left; a time set
// through our own descriptor after each of our writes, one that no write
// from now on can be stamped with on any file system, tells the two apart:
// the next write of anybody's moves it.
#pragma once

#include <ctime>

// A moment no write from `now` on is stamped with: whole and even seconds
// (FAT keeps two), two of FAT's steps before `now`, so that a write stamped
// from the kernel's coarse clock, a tick behind `now`, and truncated to any
// file system's step still lands at least one step after it.
timespec VmOwnWriteMarkAt(const timespec& now);
// The mark for the present moment (CLOCK_REALTIME, which file times follow).
timespec VmOwnWriteMark();

// Sets the file's modification time to `mark` through its descriptor,
// leaving its access time as it is; false where the file system or the
// file's owner refuses (EPERM for anybody but the owner) or the file does
// not keep the mark, and nothing is marked.
bool VmMarkOwnWrite(int fd, const timespec& mark);
// The same with the mark for the present moment.
bool VmMarkOwnWrite(int fd);

// Whether a file's times show a mark as its last write, for a file that no
// record of the program's tells of (a copy a run that ended left behind):
// its modification time is a mark, and the marking, which set it, left the
// change time at least the mark's distance after it, less the tick the
// kernel's clock may lag; a write since moves the modification time up to
// the change time.
bool VmShowsOwnWriteMark(const timespec& modified, const timespec& changed);
