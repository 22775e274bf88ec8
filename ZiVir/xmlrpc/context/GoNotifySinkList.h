// The notification sinks of one client context. A sink registers under a
// cookie, (slot + 1) x 0x10000 + sequence, with the sequence running from 1
// to 0xFFFD; freed slots are reused first come, first served. A cookie names
// its sink only while that registration lasts: an empty slot or a slot
// registered again later ignores it.
#pragma once

#include "ZiVir/rtl/component/GoUnknown.h"
#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoPtrVector.h"
#include "ZiVir/rtl/text/GoGuid.h"
#include "ZiVir/xmlrpc/base/GoUnknownPtrVector.h"
#include "ZiVir/xmlrpc/context/GoNotifySinkInfo.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

#include <cstddef>
#include <deque>
#include <vector>

class CGoXmlRpcContextBase;

class CGoNotifySinkList {
public:
    // The owner is the context the notifications are about (no reference).
    explicit CGoNotifySinkList(CGoXmlRpcContextBase* owner);
    CGoNotifySinkList(const CGoNotifySinkList&) = delete;
    CGoNotifySinkList& operator=(const CGoNotifySinkList&) = delete;

    // Holds the sink with a reference and gives its cookie. E_POINTER for a
    // null sink.
    HRESULT Register(CGoUnknown* sink, DWORD* cookie);
    // The registered sink's interface (QueryInterface); E_INVALIDARG and null
    // for a cookie that names no registration.
    HRESULT Query(DWORD cookie, const GUID& iid, void** out);
    // Releases the sink and frees its slot; E_INVALIDARG for a cookie that
    // names no registration.
    HRESULT Unregister(DWORD cookie);

    // Gives every sink that offers CGoNotifySink an XMLRPCNOTIFYINFO about
    // the owner. The list's lock is held while the sinks run.
    void Notify(LONG state, LONG code);
    // Appends a record for each sink that offers CGoNotifySinkInfoSource,
    // filled by the sink; the list owns the records.
    void CollectSinkInfo(CGoPtrVector<CGoNotifySinkInfo>& list);

private:
    // The slot of a live registration, or -1.
    std::ptrdiff_t FindSlotLocked(DWORD cookie) const REQUIRES(m_lock);
    // Calls visit with each sink's Interface, for the sinks that offer it
    // (id iid), under the lock.
    template <class Interface, class Visit>
    void ForEachSinkOffering(const GUID& iid, Visit visit);

    CGoXmlRpcContextBase* const m_owner;
    CGoCriticalSection m_lock;
    CGoUnknownPtrVector m_sinks GUARDED_BY(m_lock);   // null in a free slot
    std::vector<DWORD> m_cookies GUARDED_BY(m_lock);  // the registration of each slot
    std::deque<std::size_t> m_free GUARDED_BY(m_lock);
    DWORD m_sequence GUARDED_BY(m_lock) = 1;
};
