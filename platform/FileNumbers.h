// Whether a file system keeps a file's inode number. FAT and exFAT store
// none: their drivers (vfat and exfat in the kernel, exfat-fuse and fusefat
// over FUSE) hand a number out when they read an entry, and a new one when
// they read it again after dropping it from their cache, which memory
// pressure does at any time; only a file held open (or mapped) keeps its
// number. Those file systems have neither symbolic nor hard links, so a path
// names one file there, and a record kept over time goes by the path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vmplat {

// Whether the file system that holds the path (followed, as statfs does)
// hands out inode numbers anew on each read of an entry. False for every
// other file system, and when the path cannot be asked about.
bool RenumbersFiles(const std::string& path);
// Where the file system that holds the path hands out numbers anew, how
// finely it keeps a file's modification time, in nanoseconds: 2 s on FAT,
// 10 ms on exFAT. 0 where RenumbersFiles is false.
std::int64_t RenumberedTimeStep(const std::string& path);
// The same, but nothing where the file system cannot be asked (statfs fails,
// as it does on a device gone or whose driver ended), which is no answer of
// its own.
std::optional<std::int64_t> AskRenumberedTimeStep(const std::string& path);
// Whether the file system that holds the path (followed, as statfs does)
// hands out its folders' numbers anew. An overlay whose layers lie on
// different file systems, mounted without xino (as a live session's home
// is), gives a folder a new number whenever it reads it again after dropping
// it from its cache, while a file keeps the number its layer gives it; which
// overlays those are a folder does not tell, so every overlay's folders are
// taken so. False for every other file system, and when the path cannot be
// asked about.
bool RenumbersFolders(const std::string& path);

}  // namespace vmplat
