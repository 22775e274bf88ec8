// An object of the object model that answers no interface at all: what a
// sink list or a notifier must refuse.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"

namespace vmtest {

class NotASink final : public CGoUnknownImpl {
public:
    HRESULT QueryInterface(const GUID& iid, void** out) override
    {
        const GoInterfaceMapEntry none[] = {{nullptr, kGoInterfaceMapEnd}};
        return InternalQueryInterface(this, none, iid, out);
    }
    ULONG AddRef() override { return InternalAddRef(); }
    ULONG Release() override { return InternalRelease(); }
};

}  // namespace vmtest
