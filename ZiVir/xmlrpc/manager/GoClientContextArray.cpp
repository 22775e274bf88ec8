/*
 * Keeps a manager's client contexts in slots indexed by cookie. A context's cookie is (slot + 1) x
 * 0x10000 plus a sequence number, so a lookup divides, checks bounds and compares the whole
 * cookie. Freed slots queue for reuse, and capacity is fixed at construction, capped at
 * kGoMaxClientContexts. The array holds one reference on each context it adds (the held flag);
 * ReleaseClientContext and CloseAll give it back and close a context not yet closing, and a later
 * ReleaseClientContext frees the slot once the context's count is zero. Lookups and counts run
 * under m_lock, while Close and Release run after it is left.
 */
#include "ZiVir/xmlrpc/manager/GoClientContextArray.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "ZiVir/xmlrpc/base/GoTickCount.h"
#include "ZiVir/xmlrpc/base/GoXmlRpcSequence.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"

#include <algorithm>
#include <cstdint>
#include <ios>
#include <new>

namespace {

// Each slot owns a 0x10000-wide band of cookies starting at (slot + 1) x 0x10000, so cookie
// 0x30005 names slot 2. A cookie below 0x10000 wraps to the largest size_t, which every bounds
// check rejects.
constexpr DWORD kCookieSlotUnit = 0x10000;

// The slot a cookie names; may lie outside the array.
std::size_t SlotOf(DWORD cookie) { return static_cast<std::size_t>(cookie / kCookieSlotUnit) - 1; }

// A null wanted text matches no context, not even one whose text is empty.
bool SameText(const std::string& text, const char* wanted) { return wanted != nullptr && text == wanted; }

}  // namespace

CGoClientContextArray::CGoClientContextArray(std::size_t capacity)
    : m_capacity(std::min(capacity, kGoMaxClientContexts))
{}

CGoClientContextArray::~CGoClientContextArray() = default;

CGoXmlRpcClientContext* CGoClientContextArray::AddClientContext(CGoXmlRpcManagerBase* manager, bool client,
                                                                CGoXmlRpcClientContext* context)
{
    // A null context adds nothing. The date and time are read before the lock, so the lock covers
    // only the slot work.
    if (context == nullptr) return nullptr;
    CGoDate date;
    CGoTime time;
    date.SetToToday();
    time.SetToNow();
    CGoAutoLock lock(&m_lock);
    // After CloseAll nothing more is added.
    if (m_closed) return nullptr;
    // Each add also reports contexts stuck in closing.
    LogStaleClosingContextsLocked();
    std::size_t index = 0;
    // Free slots are reused first, and a new one is made only below the capacity. Out of memory,
    // like a full array, returns null with the context untouched and unreferenced.
    try {
        if (!m_free.empty()) {
            index = m_free.front();
            m_free.pop_front();
        } else {
            if (m_slots.size() >= m_capacity) return nullptr;
            m_slots.emplace_back();
            index = m_slots.size() - 1;
        }
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    m_slots[index] = {context, true};
    // The sequence part gives a reused slot a different cookie when it changes, so a stale cookie
    // for that slot fails the full comparison in GetClientContext.
    context->SetCookie(static_cast<LONG>(GoTakeXmlRpcSequence(m_sequence) + (index + 1) * kCookieSlotUnit));
    context->SetManager(manager);
    context->SetCreationTime(date, time);
    context->SetClient(client);
    // The array's own reference, marked by held and given back in ReleaseClientContext or
    // CloseAll.
    context->AddRef();
    return context;
}

void CGoClientContextArray::GetClientContext(DWORD cookie, CGoXmlRpcClientContext** context)
{
    *context = nullptr;
    // The index is computed before locking; the bounds check under the lock is what keeps it
    // valid.
    const std::size_t index = SlotOf(cookie);
    CGoAutoLock lock(&m_lock);
    if (index >= m_slots.size()) return;
    CGoXmlRpcClientContext* found = m_slots[index].context;
    // The whole cookie must match, not only the slot. AddRefIfAlive refuses a context whose count
    // already reached zero, and the caller gets a reference only on success.
    if (found == nullptr || static_cast<DWORD>(found->GetCookie()) != cookie) return;
    if (found->AddRefIfAlive()) *context = found;
}

void CGoClientContextArray::ReleaseClientContext(CGoXmlRpcClientContext* context)
{
    if (context == nullptr) return;
    const DWORD cookie = static_cast<DWORD>(context->GetCookie());
    const std::size_t index = SlotOf(cookie);
    bool drop = false;
    bool close = false;
    {
        CGoAutoLock lock(&m_lock);
        const bool inside = index < m_slots.size();
        if (!inside) {
            GoLogWarningText("ReleaseClientContext: context (cookie = ", cookie,
                             ") index isn't fit client context array bounds");
        }
        // The slot must still hold this very context; otherwise the call is logged and changes
        // nothing.
        if (!inside || m_slots[index].context != context) {
            GoLogWarningText("ReleaseClientContext: appropriate context not found (cookie = ", cookie, ")");
            return;
        }
        Slot& slot = m_slots[index];
        if (slot.held) {
            // A context closed on its own (Close) still gives the array's
            // reference back here.
            slot.held = false;
            // First release: the held reference is given up and the context marked closing. It is
            // closed only if nothing had started closing it before.
            drop = true;
            close = !context->IsClosing();
            context->SetClosing();
        } else if (context->GetRefCount() == 0) {
            slot.context = nullptr;
            m_free.push_back(index);
        }
    }
    // Close and Release run after the lock is left.
    if (close) context->Close();
    if (drop) context->Release();
}

// Collects the held contexts under the lock, empties the array and marks it closed. It then closes
// those not already closing and gives back each held reference outside the lock. Contexts whose
// held reference was already given up leave the array without a Release.
void CGoClientContextArray::CloseAll()
{
    struct Held {
        CGoXmlRpcClientContext* context;
        bool close;
    };
    std::vector<Held> held;
    {
        CGoAutoLock lock(&m_lock);
        for (const Slot& slot : m_slots) {
            if (slot.held) held.push_back({slot.context, !slot.context->IsClosing()});
        }
        m_slots.clear();
        m_free.clear();
        m_closed = true;
    }
    for (const Held& each : held) {
        if (each.close) each.context->Close();
        each.context->Release();
    }
}

void CGoClientContextArray::LogStaleClosingContextsLocked()
{
    const DWORD now = GoGetTickCount();
    for (const Slot& slot : m_slots) {
        CGoXmlRpcClientContext* context = slot.context;
        // Only closing contexts that are no longer active are examined.
        if (context == nullptr || !context->IsClosing() || context->IsActive()) continue;
        // Unsigned subtraction stays right across a tick counter wrap: closing at 0xFFFFFF00 with
        // now at 0x100 gives 0x200.
        const DWORD elapsed = now - context->GetClosingTick();
        // A context past kGoStaleClosingContextMs is logged only when MarkStaleLogged returns
        // true.
        if (elapsed <= kGoStaleClosingContextMs || !context->MarkStaleLogged()) continue;
        GoLogErrorText("Context (0x", std::hex, reinterpret_cast<std::uintptr_t>(context), std::dec,
                       ") refCount=", context->GetRefCount(), " is closing ", elapsed, " ms......");
    }
}

// Counts slots holding a context that passes the test; the caller holds m_lock.
template <class Test>
int CGoClientContextArray::CountLocked(Test test)
{
    return static_cast<int>(std::count_if(m_slots.begin(), m_slots.end(), [&](const Slot& slot) {
        return slot.context != nullptr && test(*slot.context);
    }));
}

// Appends one newly allocated info record per context in a slot, each read while the lock is held.
void CGoClientContextArray::GetContextInfoList(CGoPtrVector<CGoClientContextInfo>& list)
{
    CGoAutoLock lock(&m_lock);
    for (const Slot& slot : m_slots) {
        CGoXmlRpcClientContext* context = slot.context;
        if (context == nullptr) continue;
        auto* info = new CGoClientContextInfo;
        info->m_active = context->IsActive();
        info->m_closing = context->IsClosing();
        info->m_client = context->IsClient();
        info->m_connectCount = context->GetConnectCount();
        info->m_refCount = context->GetRefCount();
        info->m_lastActivityTick = context->GetLastActivityTick();
        info->m_closingTick = context->GetClosingTick();
        info->m_firstValue = CGoContextValue(context->GetValueA());
        info->m_userName = context->GetUserName();
        info->m_address = context->GetAddress();
        info->m_cookie = static_cast<DWORD>(context->GetCookie());
        info->m_port = context->GetPort();
        list.push_back(info);
    }
}

// Each context adds its notify sinks' records to the list while the array's lock is held.
void CGoClientContextArray::GetSinkInfoList(CGoPtrVector<CGoNotifySinkInfo>& list)
{
    CGoAutoLock lock(&m_lock);
    for (const Slot& slot : m_slots) {
        if (slot.context != nullptr) slot.context->GetNotifySinks().CollectSinkInfo(list);
    }
}

int CGoClientContextArray::GetActiveCount()
{
    CGoAutoLock lock(&m_lock);
    return CountLocked([](CGoXmlRpcClientContext& context) { return context.IsActive(); });
}

int CGoClientContextArray::GetInactiveCount()
{
    CGoAutoLock lock(&m_lock);
    return CountLocked([](CGoXmlRpcClientContext& context) { return !context.IsActive(); });
}

// The address must equal the given text exactly; a null address counts nothing.
int CGoClientContextArray::GetActiveCountByAddress(const char* address)
{
    CGoAutoLock lock(&m_lock);
    return CountLocked(
        [&](CGoXmlRpcClientContext& context) { return context.IsActive() && SameText(context.GetAddress(), address); });
}

// Gives the first active context with exactly this user name whose reference can still be taken,
// with that reference added; null when there is none.
void CGoClientContextArray::FindActiveByUserName(const char* userName, CGoXmlRpcClientContext** context)
{
    *context = nullptr;
    CGoAutoLock lock(&m_lock);
    for (const Slot& slot : m_slots) {
        CGoXmlRpcClientContext* candidate = slot.context;
        if (candidate == nullptr || !candidate->IsActive() || !SameText(candidate->GetUserName(), userName)) continue;
        if (candidate->AddRefIfAlive()) {
            *context = candidate;
            return;
        }
    }
}

int CGoClientContextArray::GetActiveCountByUserName(const char* userName)
{
    CGoAutoLock lock(&m_lock);
    return CountLocked([&](CGoXmlRpcClientContext& context) {
        return context.IsActive() && SameText(context.GetUserName(), userName);
    });
}
