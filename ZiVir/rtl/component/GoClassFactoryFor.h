// The class factory of a class served by the class manager: each
// CreateInstance makes a new Object(Args...) and hands out the asked-for
// interface. Create() is the creator to put into a registration table.
#pragma once

#include "ZiVir/rtl/component/GoClassManager.h"
#include "ZiVir/rtl/component/GoUnknown.h"

template <typename Object, auto... Args>
class CGoClassFactoryFor final : public CGoUnknownImpl, public CGoClassFactory {
public:
    static CGoUnknown* Create() { return static_cast<CGoClassFactory*>(new CGoClassFactoryFor); }

    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry map[] = {
            {&IID_CGoClassFactory, GoInterfaceOffset<CGoClassFactory>(this)},
            {nullptr, kGoInterfaceMapEnd},
        };
        return InternalQueryInterface(this, map, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }

    HRESULT CreateInstance(const GUID& iid, void** out) override
    {
        auto* object = new Object(Args...);
        object->AddRef();
        const HRESULT hr = object->QueryInterface(iid, out);
        object->Release();
        return hr;
    }
};
