/*
 * Keeps the sinks of one context in two slot-indexed arrays, m_sinks and m_cookies, which only
 * ever grow, and always together. Register fills a freed slot or appends a new one, then stamps it
 * with a cookie. Query and Unregister turn a cookie back into a slot through FindSlotLocked.
 * Notify and CollectSinkInfo both walk every slot under m_lock through ForEachSinkOffering.
 */
#include "ZiVir/xmlrpc/context/GoNotifySinkList.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcSequence.h"
#include "ZiVir/xmlrpc/context/GoNotifySink.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcContextBase.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"

CGoNotifySinkList::CGoNotifySinkList(CGoXmlRpcContextBase* owner) : m_owner(owner) {}

HRESULT CGoNotifySinkList::Register(CGoUnknown* sink, DWORD* cookie)
{
    if (sink == nullptr) return E_POINTER;
    CGoAutoLock lock(&m_lock);
    std::size_t slot = m_sinks.size();
    // A freed slot, oldest first, keeps its m_cookies entry, so only an append has to grow
    // m_cookies to keep both arrays the same length.
    if (!m_free.empty()) {
        slot = m_free.front();
        m_free.pop_front();
        sink->AddRef();
        m_sinks[slot] = sink;
    } else {
        m_sinks.Add(sink);
        m_cookies.push_back(0);
    }
    // Slot index 2 with sequence 7 gives 3 x 0x10000 + 7 = 0x30007; FindSlotLocked divides by
    // 0x10000 to get 3, then index 2.
    m_cookies[slot] = static_cast<DWORD>(slot + 1) * 0x10000u + GoTakeXmlRpcSequence(m_sequence);
    if (cookie != nullptr) *cookie = m_cookies[slot];
    return S_OK;
}

std::ptrdiff_t CGoNotifySinkList::FindSlotLocked(DWORD cookie) const
{
    const std::size_t slot = cookie / 0x10000u;
    if (slot == 0 || slot > m_sinks.size()) return -1;
    // Only an exact match counts, so an older cookie for a slot that has since been registered
    // again has a different low part and is refused.
    if (m_sinks[slot - 1] == nullptr || m_cookies[slot - 1] != cookie) return -1;
    return static_cast<std::ptrdiff_t>(slot - 1);
}

HRESULT CGoNotifySinkList::Query(DWORD cookie, const GUID& iid, void** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    CGoAutoLock lock(&m_lock);
    const std::ptrdiff_t slot = FindSlotLocked(cookie);
    if (slot < 0) return E_INVALIDARG;
    return m_sinks[static_cast<std::size_t>(slot)]->QueryInterface(iid, out);
}

HRESULT CGoNotifySinkList::Unregister(DWORD cookie)
{
    CGoUnknown* sink = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        const std::ptrdiff_t slot = FindSlotLocked(cookie);
        if (slot < 0) return E_INVALIDARG;
        const auto index = static_cast<std::size_t>(slot);
        sink = m_sinks[index];
        m_sinks[index] = nullptr;
        m_cookies[index] = 0;
        m_free.push_back(index);
    }
    // The sink's last release may run any code; the list is consistent now.
    sink->Release();
    return S_OK;
}

template <class Interface, class Visit>
void CGoNotifySinkList::ForEachSinkOffering(const GUID& iid, Visit visit)
{
    CGoAutoLock lock(&m_lock);
    for (CGoUnknown* sink : m_sinks) {
        Interface* offered = nullptr;
        if (sink == nullptr || FAILED(sink->QueryInterface(iid, reinterpret_cast<void**>(&offered))) ||
            offered == nullptr) {
            continue;
        }
        visit(offered);
        // Gives back the reference that QueryInterface handed out, once the visit has returned.
        offered->Release();
    }
}

void CGoNotifySinkList::Notify(LONG state, LONG code)
{
    ForEachSinkOffering<CGoNotifySink>(IID_CGoNotifySink, [&](CGoNotifySink* sink) {
        // A fresh info for each sink, destroyed when that sink's call returns.
        XMLRPCNOTIFYINFO info(m_owner, state, code);
        sink->Notify(&info);
    });
}

void CGoNotifySinkList::CollectSinkInfo(CGoPtrVector<CGoNotifySinkInfo>& list)
{
    const auto cookie = static_cast<DWORD>(m_owner->GetCookie());
    ForEachSinkOffering<CGoNotifySinkInfoSource>(IID_CGoNotifySinkInfoSource, [&](CGoNotifySinkInfoSource* source) {
        // Each record starts with the owner's cookie, read once before the lock is taken, and is
        // appended whatever GetSinkInfo returns.
        auto* info = new CGoNotifySinkInfo(cookie);
        source->GetSinkInfo(info);
        list.push_back(info);
    });
}
