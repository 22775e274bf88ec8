// The file under one operation of the translation engine: a descriptor with
// the share-mode lock the engine's opens ask for, and whole positional reads
// and writes. Opening for reading and writing allows other readers only
// (an exclusive lock between our own openers, as for any writer, and no
// other process's descriptor open for writing); opening for reading shares
// the file with other readers. The lock and the descriptor go with the
// object.
//
// Everything that changes a device goes through this class (writes, ends,
// reservations, flushes, new files, removals, folder flushes), so a test can
// watch those changes in their order, and refuse one, through an observer;
// reads can be failed the same way, with the error a device gives.
//
// Reads and writes of one object may run on two threads at once (a read
// ahead beside a write); everything else belongs to one thread.
#pragma once

#include "platform/WinTypes.h"

#include <atomic>
#include <ctime>
#include <optional>
#include <string>

// Told of every change before it is made. A failure code refuses the change:
// the call returns that code and the device is left alone.
class IVmTranslationFileObserver {
public:
    virtual ~IVmTranslationFileObserver() = default;
    virtual HRESULT OnCreate(const std::string& path) = 0;
    virtual HRESULT OnWrite(const std::string& path, LONGLONG offset, const BYTE* data, DWORD count) = 0;
    virtual HRESULT OnSetEnd(const std::string& path, LONGLONG size) = 0;
    virtual HRESULT OnFlush(const std::string& path) = 0;
    virtual HRESULT OnRemove(const std::string& path) = 0;
    virtual HRESULT OnFlushFolder(const std::string& folder) = 0;
    // Told of every reservation of room; refuses none unless overridden.
    // ERROR_NOT_SUPPORTED stands for a file system that cannot reserve.
    virtual HRESULT OnReserve(const std::string& /*path*/, LONGLONG /*offset*/, LONGLONG /*length*/) { return S_OK; }
    // Told of every read, on the thread that reads: an errno value fails it
    // as the device's read fails with it (0, unless overridden: it goes on).
    virtual int OnReadErrno(const std::string& /*path*/, LONGLONG /*offset*/, DWORD /*count*/) { return 0; }
};

class CVmTranslationFile {
public:
    enum class Access { Read, ReadWrite };
    // The kernel keeps a file's bytes in pages, multiples of 4 KiB on every
    // architecture: inside one write it raises the size page by page, and it
    // reads a page whole before a write over part of it.
    static constexpr LONGLONG kPageSize = 4096;

    CVmTranslationFile() = default;
    ~CVmTranslationFile();
    CVmTranslationFile(const CVmTranslationFile&) = delete;
    CVmTranslationFile& operator=(const CVmTranslationFile&) = delete;

    // HRESULT_FROM_WIN32 of the reason on failure: ERROR_ACCESS_DENIED for a
    // read-only file opened for writing and for anything but a regular file
    // (a symbolic link at the name is not followed, a FIFO is refused, never
    // waited on; a folder opened for writing gives ERROR_DIRECTORY),
    // ERROR_SHARING_VIOLATION when another opener's lock is in the way and,
    // for writing, when another process holds the file open for writing
    // (platform/OtherWriters.h).
    HRESULT Open(const std::string& path, Access access);
    // A new file for reading and writing, mode 0600; an existing name (a
    // symbolic link included) is refused with ERROR_FILE_EXISTS.
    HRESULT Create(const std::string& path);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& GetPath() const { return m_path; }

    HRESULT GetSize(LONGLONG& size) const;
    // The number of names (hard links) the file has.
    HRESULT GetLinkCount(DWORD& links) const;
    // The file's state as its descriptor tells it: device, number, size,
    // modification time, and the birth time where the file system keeps one.
    HRESULT GetState(struct statx& state) const;
    // Whether the file's size, change and modification times are as this
    // object's open and its own changes left them: ERROR_SHARING_VIOLATION
    // when another program (one that takes no lock) has changed the file
    // since, even when changes of this object's came after.
    HRESULT CheckUnchanged() const;
    // From now on the file's modification time is set to `mark`
    // (VmOwnWriteMark.h) through the descriptor, at once and after each of
    // this object's own changes, so that where times are kept to the second
    // another program's write in the same second as one of ours still moves
    // it. Only while the file is as this object left it: a foreign change
    // keeps the time it gave. A file system or an owner that refuses the
    // time leaves the file unmarked, and nothing fails.
    void MarkOwnWrites(const timespec& mark);
    // Reads up to `count` bytes; `read` falls short of it only at the end of
    // the file.
    HRESULT ReadAt(LONGLONG offset, BYTE* buffer, DWORD count, DWORD& read) const;
    // Exactly `count` bytes, or ERROR_READ_FAULT when the file ends first.
    HRESULT ReadExactlyAt(LONGLONG offset, BYTE* buffer, DWORD count) const;
    // As above; `unreadable` tells a read the device failed on what lies
    // there (EIO, a medium error, as a sector a power cut left pending gives
    // until it is written again) from one that failed for any other reason,
    // which the error mapping may give the same code.
    HRESULT ReadExactlyAt(LONGLONG offset, BYTE* buffer, DWORD count, bool& unreadable) const;
    HRESULT WriteAt(LONGLONG offset, const BYTE* data, DWORD count);
    // Cuts or extends the file to `size` bytes.
    HRESULT SetEnd(LONGLONG size);
    // Sets aside room for the bytes [offset, offset + length) without
    // changing the file's size or content, so that later writes there do not
    // run out of space. S_FALSE: the file system cannot (exFAT's drivers
    // cannot), and nothing was done.
    HRESULT Reserve(LONGLONG offset, LONGLONG length);
    // Grows the file to `size` bytes by writing zeros past its end. Written
    // bytes take their room on the device on every file system, where a new
    // end alone may leave a hole.
    HRESULT GrowWithZeros(LONGLONG size);
    // Whether GrowWithZeros from `from` bytes to `to`, cut short by a power
    // cut, may have left the file `size` bytes long: the end of one of its
    // writes, or a page boundary inside one, since the kernel raises the
    // size page by page and FAT and exFAT may keep that size before the
    // bytes under it.
    static bool IsGrowthEnd(LONGLONG from, LONGLONG to, LONGLONG size);
    // Makes the written bytes and the size durable on the device.
    HRESULT Flush();
    // Starts writing the bytes [offset, offset + count) to the device
    // without waiting, so that a later Flush finds them on their way and the
    // device is kept busy meanwhile. Durability is unchanged until that
    // Flush, which also reports any failure of the device: this only asks.
    void StartWriteback(LONGLONG offset, LONGLONG count) const;

    // Removes a file (ERROR_FILE_NOT_FOUND when there is none).
    static HRESULT Remove(const std::string& path);
    // Makes the folder's entries (files created or removed in it) durable.
    static HRESULT FlushFolderOf(const std::string& path);
    static bool Exists(const std::string& path);

    // Tests only: watches (and may refuse) every change; null stops it.
    static void SetObserverForTest(IVmTranslationFileObserver* observer);

private:
    // Size, change and modification time after this object's open or its
    // last change.
    struct Stamp {
        LONGLONG size = 0;
        timespec changed{};
        timespec modified{};
    };
    HRESULT TakeStamp(Stamp& stamp) const;
    // ReadAt's work: the errno of its failure, 0 when it read.
    int ReadErrno(LONGLONG offset, BYTE* buffer, DWORD count, DWORD& read) const;
    bool IsUnchanged() const;
    // After a change of this object's: the mark is set again and the stamp
    // moves on over both only when nothing else had changed the file before
    // it, so that a foreign change is never taken for one of ours.
    void FollowOwnChange(bool unchangedBefore);

    int m_fd = -1;
    std::string m_path;
    Stamp m_left;
    // The modification time this object's changes leave, once asked.
    std::optional<timespec> m_mark;
};
