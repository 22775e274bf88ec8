// The library's small component object model: interfaces found by 16-byte
// interface ids and objects kept alive by reference counts.
//
// A class derives from CGoUnknownImpl and the interfaces it offers, lists
// them in an interface map and forwards its three CGoUnknown operations to
// InternalQueryInterface, InternalAddRef and InternalRelease. A new object
// holds no reference; the first AddRef (or a successful QueryInterface) gives
// one, and the Release that drops the count to 0 deletes it.
#pragma once

#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

#include <atomic>

class CGoUnknown {
public:
    virtual ~CGoUnknown() = default;

    // Stores the interface's pointer, with one reference added, or null.
    virtual HRESULT QueryInterface(const GUID& iid, void** out) = 0;
    // Both return the new count.
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;
};

// One interface of an object: its id and where it starts inside the object.
// A map ends with an entry whose offset is kGoInterfaceMapEnd.
struct GoInterfaceMapEntry {
    const GUID* iid;
    int offset;
};
constexpr int kGoInterfaceMapEnd = -1;

// Offset of the Interface part inside *object, for interface map entries.
template <class Interface, class Object>
int GoInterfaceOffset(Object* object)
{
    return static_cast<int>(reinterpret_cast<const char*>(static_cast<Interface*>(object)) -
                            reinterpret_cast<const char*>(object));
}

class CGoUnknownImpl : public CGoUnknown {
public:
    CGoUnknownImpl();
    ~CGoUnknownImpl() override;
    CGoUnknownImpl(const CGoUnknownImpl&) = delete;
    CGoUnknownImpl& operator=(const CGoUnknownImpl&) = delete;

    // Objects of all derived classes that exist in the process right now.
    static LONG GetLiveObjectCount();

protected:
    // Walks the map for iid; on a match stores object + offset and adds a
    // reference (S_OK), otherwise stores null (E_NOINTERFACE). E_POINTER for
    // a null out pointer.
    HRESULT InternalQueryInterface(void* object, const GoInterfaceMapEntry* map, const GUID& iid, void** out);
    ULONG InternalAddRef();
    // Deletes the object when the count reaches 0.
    ULONG InternalRelease();

private:
    std::atomic<LONG> m_refCount{0};
};
