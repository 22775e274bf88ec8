// The persistence interface of the object model: an object that offers it
// saves its state into an XML element and loads it back, and names its class
// so that a reader can create it again.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "platform/WinTypes.h"

class CGoXmlTag;

// {AB9021B9-D2B9-4341-B2E2-19E51C5FDB7A}
inline constexpr GUID IID_IGoXmlPersist = {
    0xAB9021B9u, 0xD2B9u, 0x4341u, {0xB2u, 0xE2u, 0x19u, 0xE5u, 0x1Cu, 0x5Fu, 0xDBu, 0x7Au}};

class IGoXmlPersist : public CGoUnknown {
public:
    virtual HRESULT GetClassId(GUID* classId) = 0;
    // 0 on success.
    virtual HRESULT Load(CGoXmlTag* element) = 0;
    virtual HRESULT Save(CGoXmlTag* element) = 0;
};
