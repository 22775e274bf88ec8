// The object-model interfaces a notification sink offers: the notification
// itself, and optionally a description of the sink for the manager's list of
// sinks (CGoNotifySinkInfo).
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/xmlrpc/context/GoNotifyHeader.h"
#include "ZiVir/xmlrpc/context/GoNotifySinkInfo.h"
#include "platform/WinTypes.h"

// {27209C23-020E-4A29-AED7-1ACE99FD5E97}
inline constexpr GUID IID_CGoNotifySink = {
    0x27209C23u, 0x020Eu, 0x4A29u, {0xAEu, 0xD7u, 0x1Au, 0xCEu, 0x99u, 0xFDu, 0x5Eu, 0x97u}};

class CGoNotifySink : public CGoUnknown {
public:
    // One notification, delivered while the sender holds its sink list's
    // lock: the sink must not call back into that list, nor keep the header.
    virtual HRESULT Notify(NOTIFYHEADER* header) = 0;
};

// {AE0B9DA7-FEA5-49D4-AD52-619DA798E23C}
inline constexpr GUID IID_CGoNotifySinkInfoSource = {
    0xAE0B9DA7u, 0xFEA5u, 0x49D4u, {0xADu, 0x52u, 0x61u, 0x9Du, 0xA7u, 0x98u, 0xE2u, 0x3Cu}};

class CGoNotifySinkInfoSource : public CGoUnknown {
public:
    // Fills the record, which already carries its context's cookie.
    virtual HRESULT GetSinkInfo(CGoNotifySinkInfo* info) = 0;
};
