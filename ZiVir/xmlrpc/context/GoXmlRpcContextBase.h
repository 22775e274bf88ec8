// What the pieces a client context owns or hands around see of it: a
// reference-counted object with a cookie (for log lines and sink records)
// that writes the output packets posted for it, one at a time. Packets, the request table,
// the sink list, notification records and the manager's event handler name a
// context only through this base, so the client context (which owns some of
// them by value) sits above them all.
#pragma once

#include "ZiVir/rtl/object/GoRefCounter.h"
#include "platform/WinTypes.h"

#include <atomic>

class CGoXmlRpcOutputPacket;

class CGoXmlRpcContextBase : public CGoRefCounter {
public:
    CGoXmlRpcContextBase() = default;
    ~CGoXmlRpcContextBase() override = default;

    // Writes a posted output packet on the connection and tells the packet's
    // owner when the write is over; hr E_FAIL marks a cancelled packet, which
    // is only reported, never written. The packet lives for the call only: a
    // write that goes on after it takes a reference. Without a connection:
    // E_FAIL.
    virtual HRESULT WriteOutputPacket(CGoXmlRpcOutputPacket&, HRESULT) { return E_FAIL; }
    // The write of a posted packet is over (whatever its outcome): the next
    // queued packet may go. Nothing here.
    virtual void SendNextOutputPacket() {}

    // -1 until the manager assigns one.
    LONG GetCookie() const { return m_cookie.load(); }
    void SetCookie(LONG cookie) { m_cookie = cookie; }

private:
    std::atomic<LONG> m_cookie{-1};
};
