// The process-wide class manager: class ids (CLSIDs) mapped to class
// factories, so that an object can be created from its class id and the id
// of the interface wanted.
//
// Start, stop and registration happen on one thread while nothing else uses
// the manager (at process start and end); look-ups may then run on any
// thread. None of it is locked.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

// {EC6A1A21-4EF3-4E7A-A83A-26B9EA2AB7FA}
inline constexpr GUID IID_CGoClassFactory = {
    0xEC6A1A21u, 0x4EF3u, 0x4E7Au, {0xA8u, 0x3Au, 0x26u, 0xB9u, 0xEAu, 0x2Au, 0xB7u, 0xFAu}};

class CGoClassFactory : public CGoUnknown {
public:
    // Creates an object and stores its interface iid (one reference) in *out.
    virtual HRESULT CreateInstance(const GUID& iid, void** out) = 0;
};

// Makes the object that is to serve as a class factory (with no reference
// held, like any new object).
using GoClassCreator = CGoUnknown* (*)();

// One class to register; a table ends with an entry whose creator is null.
struct GoClassRegistration {
    const GUID* clsid;
    GoClassCreator creator;
};

// Counted: the first start creates the registry. 0.
HRESULT GoInitClassManager();
// The stop that balances the first start deletes the registry and releases
// every factory; a stop without a start does nothing. 0.
HRESULT GoShutdownClassManager();

// Registers each class whose creator yields an object that answers the
// factory interface; a class id registered again gets the new factory. E_FAIL
// when the manager is not started.
HRESULT GoRegisterClasses(const GoClassRegistration* table);
// The class's factory with one reference for the caller, or null for an
// unknown class (still 0). E_FAIL when the manager is not started.
HRESULT GoGetClassObject(const GUID& clsid, CGoClassFactory** factory);
// 0 when *out was set; E_FAIL otherwise (unknown class, the factory's
// failure, manager not started).
HRESULT GoCreateInstance(const GUID& clsid, const GUID& iid, void** out);
