// The objects behind the live CryptoAPI handles. A handle is a number that is
// never reused, so a destroyed handle stays invalid instead of reaching some
// later object; each call holds its object by a shared reference, so one
// thread destroying a handle cannot pull the object from under another.
#pragma once

#include "platform/crypt/CryptObject.h"

#include <cstdint>
#include <memory>

namespace vmplat::crypt {

class CryptHandleTable {
public:
    static std::uintptr_t Add(std::shared_ptr<CryptObject> object);
    static std::shared_ptr<CryptObject> Find(std::uintptr_t handle);
    // Removes the handle when its object is of the kind `matches` accepts.
    static std::shared_ptr<CryptObject> TakeIf(std::uintptr_t handle, bool (*matches)(const CryptObject&));
};

template <class Handle>
Handle AddHandle(std::shared_ptr<CryptObject> object)
{
    return reinterpret_cast<Handle>(CryptHandleTable::Add(std::move(object)));
}

template <class T, class Handle>
std::shared_ptr<T> FindHandle(Handle handle)
{
    return std::dynamic_pointer_cast<T>(CryptHandleTable::Find(reinterpret_cast<std::uintptr_t>(handle)));
}

template <class T, class Handle>
std::shared_ptr<T> TakeHandle(Handle handle)
{
    auto object = CryptHandleTable::TakeIf(reinterpret_cast<std::uintptr_t>(handle),
                                           [](const CryptObject& o) { return dynamic_cast<const T*>(&o) != nullptr; });
    return std::static_pointer_cast<T>(std::move(object));
}

}  // namespace vmplat::crypt
