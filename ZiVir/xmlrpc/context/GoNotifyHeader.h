// The head of every notification the transport hands to notification sinks:
// what kind of notification it is and the cookie of the client context on
// whose thread it was raised. A notification can be written into an XML
// element and read back, so it can travel to a peer.
#pragma once

#include "ZiVir/rtl/xml/GoXmlTag.h"
#include "platform/WinTypes.h"

struct NOTIFYHEADER {
    NOTIFYHEADER() = default;
    NOTIFYHEADER(const NOTIFYHEADER&) = default;
    NOTIFYHEADER& operator=(const NOTIFYHEADER&) = default;
    virtual ~NOTIFYHEADER() = default;

    // "notifytype" and "sourceContext"; a missing value reads as 0. 0.
    virtual HRESULT ReadXml(CGoXmlTag* element);
    // Both as unsigned values (so -1 is written "-1"). 0.
    virtual HRESULT WriteXml(CGoXmlTag* element);

    LONG notifytype = -1;
    DWORD sourceContext = 0;
};
