/*
 * Keeps one process-wide map from handle numbers to shared objects, guarded by one mutex. Add
 * hands out the next number, Find returns a shared reference under the lock, and TakeIf removes an
 * entry only when its type check passes.
 */
#include "platform/crypt/CryptHandleTable.h"

#include "platform/GoStdMutex.h"

#include <unordered_map>

namespace vmplat::crypt {
namespace {

struct Table {
    CGoStdMutex mutex;
    std::uintptr_t next GUARDED_BY(mutex) = 1;
    std::unordered_map<std::uintptr_t, std::shared_ptr<CryptObject>> objects GUARDED_BY(mutex);
};

// Never destroyed: a holder released by some other static object's
// destructor at exit must still find the table.
Table& TheTable()
{
    static Table& table = *new Table;
    return table;
}

}  // namespace

std::uintptr_t CryptHandleTable::Add(std::shared_ptr<CryptObject> object)
{
    Table& table = TheTable();
    CGoScopedLock lock(table.mutex);
    // Numbers start at 1, so a null handle never finds an object.
    const std::uintptr_t handle = table.next++;
    table.objects.emplace(handle, std::move(object));
    return handle;
}

std::shared_ptr<CryptObject> CryptHandleTable::Find(std::uintptr_t handle)
{
    Table& table = TheTable();
    CGoScopedLock lock(table.mutex);
    const auto it = table.objects.find(handle);
    return it == table.objects.end() ? nullptr : it->second;
}

std::shared_ptr<CryptObject> CryptHandleTable::TakeIf(std::uintptr_t handle, bool (*matches)(const CryptObject&))
{
    std::shared_ptr<CryptObject> taken;
    Table& table = TheTable();
    CGoScopedLock lock(table.mutex);
    const auto it = table.objects.find(handle);
    if (it == table.objects.end() || !matches(*it->second)) return nullptr;
    // The reference is moved out before the erase, so the map never drops an object's last
    // reference while the mutex is held.
    taken = std::move(it->second);
    table.objects.erase(it);
    return taken;
}

}  // namespace vmplat::crypt
