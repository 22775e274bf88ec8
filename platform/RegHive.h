// One registry hive kept in a file. Each change is saved at once, under a
// lock file, from a fresh read of the file, so processes sharing the hive
// never lose each other's changes; reads pick up other processes' saves.
#pragma once

#include "platform/GoStdMutex.h"
#include "platform/RegKeyTree.h"
#include "platform/WinTypes.h"

#include <sys/types.h>
#include <functional>
#include <string>

namespace vmplat {

enum class RegHiveId { CurrentUser, LocalMachine };

class RegHive {
public:
    // The process-wide hive; it lives until the process ends, so that static
    // destructors may still use the registry.
    static RegHive& Get(RegHiveId id);

    RegHive(const RegHive&) = delete;
    RegHive& operator=(const RegHive&) = delete;

    // Runs read on the hive's current content. Returns read's result, or the
    // error of reading the file.
    LONG Read(const std::function<LONG(const RegKeyNode& root)>& read);

    // Takes the lock file, re-reads the file, runs change and, when it returns
    // ERROR_SUCCESS, replaces the file with the changed hive.
    LONG Update(const std::function<LONG(RegKeyNode& root)>& change);

    // Whether this process may change the hive: the file (when it exists) and
    // the folder the save replaces it in must be writable.
    bool IsWritable();

    // The file's path: VM_REGISTRY_DIR, else the hive's standard place.
    std::string FilePath() const;

    // Makes the next access parse the file afresh (for tests).
    void DropCache();

private:
    struct FileStamp {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        long long mtimeNs = 0;
        bool operator==(const FileStamp&) const = default;
    };

    explicit RegHive(RegHiveId id);

    // Brings the cache up to date with the file at path.
    LONG Refresh(const std::string& path, bool force) REQUIRES(m_mutex);
    LONG Load(const std::string& path) REQUIRES(m_mutex);
    LONG Save(const std::string& path, const RegKeyNode& root) REQUIRES(m_mutex);
    bool IsWritable(const std::string& path) const;

    const RegHiveId m_id;
    CGoStdMutex m_mutex;
    std::string m_loadedPath GUARDED_BY(m_mutex);
    bool m_loaded GUARDED_BY(m_mutex) = false;
    FileStamp m_stamp GUARDED_BY(m_mutex);
    RegKeyNode m_root GUARDED_BY(m_mutex);
};

}  // namespace vmplat
