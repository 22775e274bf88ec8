/*
 * Keeps a response work item's waiting and busy sets, and runs its passes over them. A job added
 * to the item goes to the waiting set. A response pass polls the waiting sockets and moves the
 * first readable job to busy, handing it a read; the read job is then rearmed back to waiting. A
 * tick-tack pass walks the waiting contexts for keep-alive and idle close. Each pass requeues the
 * item with a fresh use while its flag (polling or active) stays set.
 */
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoTickCount.h"
#include "ZiVir/xmlrpc/blocking/SocketReadJobBase.h"
#include "ZiVir/xmlrpc/blocking/WorkItemQueue.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"
#include "platform/WinError.h"

#include <poll.h>

#include <cerrno>
#include <cstdint>
#include <ios>

namespace {

// The poll runs under the item's lock, so its wait is kept to 1 ms.
constexpr int kResponsePollMs = 1;
constexpr LONG kNotifyKeepAlive = 6;

}  // namespace

CResponseWorkItem::CResponseWorkItem(CWorkItemQueue* responseJob, CWorkItemQueue* tickTackJob)
    : m_tickTackJob(tickTackJob), m_responseJob(responseJob)
{}

CResponseWorkItem::~CResponseWorkItem()
{
    if (m_busy.count != 0) GoLogErrorText("~CResponseWorkItem() = ? m_nCount = ", m_busy.count);
    if (m_waiting.count != 0) GoLogErrorText("~CResponseWorkItem() = ? m_nCountHandle = ", m_waiting.count);
}

LONG CResponseWorkItem::Release()
{
    // fetch_sub returns the old count, so minus one is the count after this release; e.g. 1
    // becomes 0 and the item is deleted.
    const LONG uses = m_uses.fetch_sub(1) - 1;
    if (uses == 0) delete this;
    return uses;
}

void CResponseWorkItem::StartTicking()
{
    {
        CGoAutoLock lock(&m_lock);
        m_active = true;
    }
    // The tick-tack queue entry holds a use of its own; CheckTimeouts takes a new one each time it
    // requeues.
    AddRef();
    m_tickTackJob->AddItem(this);
}

void CResponseWorkItem::StopTicking()
{
    {
        CGoAutoLock lock(&m_lock);
        m_active = false;
    }
    // With m_active cleared, the next CheckTimeouts returns without requeueing; PostNow asks for
    // that pass now.
    m_tickTackJob->PostNow();
}

void CResponseWorkItem::Append(Set& set, CSocketReadJobBase* job)
{
    // A job's event index is its slot in whichever set holds it; DelItem and the moves check the
    // index against that set.
    job->SetEventIndex(set.count);
    set.jobs[set.count++] = job;
}

void CResponseWorkItem::RemoveAt(Set& set, int index)
{
    // E.g. count 5 and index 1: the job at slot 4 moves to slot 1 and gets index 1, slot 4 is
    // cleared and the count becomes 4. Order is not kept.
    const int last = --set.count;
    if (index != last) {
        set.jobs[index] = set.jobs[last];
        set.jobs[index]->SetEventIndex(index);
    }
    set.jobs[last] = nullptr;
}

bool CResponseWorkItem::StartPollingLocked()
{
    if (m_polling) return false;
    m_polling = true;
    return true;
}

bool CResponseWorkItem::AddJob(CSocketReadJobBase* job)
{
    // The job's reference and the new item's use are taken before the exchange, so the former item
    // is released only after this one holds the job.
    job->AddRef();
    AddRef();
    CResponseWorkItem* former = job->ExchangeWorkItem(this);
    bool queue = false;
    {
        CGoAutoLock lock(&m_lock);
        Append(m_waiting, job);
        // Only a waiting set that was empty starts polling and queues the item; later jobs ride on
        // the passes already running.
        if (m_waiting.count == 1) queue = StartPollingLocked();
    }
    // The former item is released outside the lock, since its last release deletes it.
    if (former != nullptr) former->Release();
    if (queue) {
        AddRef();
        m_responseJob->AddItem(this);
    }
    return true;
}

bool CResponseWorkItem::DelItem(CSocketReadJobBase* job)
{
    {
        CGoAutoLock lock(&m_lock);
        const int index = job->GetEventIndex();
        // -1 means the job is in no set: it was already removed or never added.
        if (index == -1) {
            GoLogErrorText(".....DelItem.responseIndex = -1........................");
            return false;
        }
        if (index < m_busy.count && m_busy.jobs[index] == job) {
            RemoveAt(m_busy, index);
        } else if (index < m_waiting.count && m_waiting.jobs[index] == job) {
            RemoveAt(m_waiting, index);
        } else {
            GoLogErrorText(".....DelItem.........................");
            return false;
        }
        job->SetEventIndex(-1);
        // An empty waiting set stops polling, so the next Process returns without requeueing.
        if (m_waiting.count == 0) m_polling = false;
    }
    // The caller holds a use of the item, so this is never its last.
    if (CResponseWorkItem* owner = job->ExchangeWorkItem(nullptr)) owner->Release();
    job->Release();
    return true;
}

bool CResponseWorkItem::MoveToBusy(CSocketReadJobBase* job)
{
    CGoAutoLock lock(&m_lock);
    const int index = job->GetEventIndex();
    if (index == -1) return false;
    if (index < m_waiting.count && m_waiting.jobs[index] == job) {
        RemoveAt(m_waiting, index);
        Append(m_busy, job);
    }
    // Polling clears whenever the waiting set ends up empty, even when the job was already busy.
    if (m_waiting.count == 0) m_polling = false;
    return true;
}

bool CResponseWorkItem::RearmReadJob(CSocketReadJobBase* job)
{
    bool queue = false;
    {
        CGoAutoLock lock(&m_lock);
        const int index = job->GetEventIndex();
        if (index == -1) return false;
        // This is checked before the job moves back: a waiting set that was empty means Process
        // stopped requeueing, so polling restarts and the item is queued again.
        if (m_waiting.count == 0) queue = StartPollingLocked();
        CGoXmlRpcClientContext* context = job->GetClientContext();
        // A server context that closes when idle counts each finished read as activity, which
        // CheckTimeouts compares with kGoServerIdleCloseMs.
        if (!context->IsClient() && context->IsCloseWhenIdle()) context->SetLastActivityTick(GoGetTickCount());
        if (index < m_busy.count && m_busy.jobs[index] == job) {
            RemoveAt(m_busy, index);
            Append(m_waiting, job);
        }
    }
    if (queue) {
        AddRef();
        m_responseJob->AddItem(this);
    }
    return true;
}

void CResponseWorkItem::HandleResponse(CSocketReadJobBase** job)
{
    *job = nullptr;
    CGoAutoLock lock(&m_lock);
    if (m_waiting.count == 0) return;
    // There is one pollfd per waiting job at the same index, so revents at i belongs to
    // m_waiting.jobs[i].
    std::array<pollfd, kGoWorkItemCapacity> sockets{};
    for (int i = 0; i < m_waiting.count; ++i) sockets[i] = {m_waiting.jobs[i]->GetSocketHandle(), POLLIN, 0};
    const int ready = ::poll(sockets.data(), static_cast<nfds_t>(m_waiting.count), kResponsePollMs);
    if (ready == 0) return;
    if (ready < 0) {
        // EINTR is an interrupted wait and is not logged; the next pass polls again.
        if (errno != EINTR) {
            GoLogErrorText("CResponseWorkItem[0x", std::hex, reinterpret_cast<std::uintptr_t>(this),
                           "]::HandleResponse - WSAWaitForMultipleEvents(), WSAError=0x",
                           vmplat::Win32ErrorFromErrno(errno));
        }
        return;
    }
    for (int i = 0; i < m_waiting.count; ++i) {
        const short events = sockets[i].revents;
        if (events == 0) continue;
        CSocketReadJobBase* found = m_waiting.jobs[i];
        if ((events & POLLNVAL) != 0) {
            GoLogErrorText("CResponseWorkItem[0x", std::hex, reinterpret_cast<std::uintptr_t>(this),
                           "]::HandleResponse - WSAEnumNetworkEvents(), WSAError=0x",
                           vmplat::Win32ErrorFromErrno(EBADF), ", SocketReadJobTransaction=0x",
                           reinterpret_cast<std::uintptr_t>(found));
            return;
        }
        // Data, or the peer's close or an error: the read shows which.
        RemoveAt(m_waiting, i);
        Append(m_busy, found);
        if (m_waiting.count == 0) m_polling = false;
        // This is the caller's reference. Only the first ready socket is taken in a pass; poll
        // reports the others again on the next pass while their data is still pending.
        found->AddRef();
        *job = found;
        return;
    }
}

void CResponseWorkItem::Process(CWorkItemQueue* responseJob)
{
    // A cleared polling flag ends the cycle: the item is not requeued.
    if (!IsPolling()) return;
    CSocketReadJobBase* job = nullptr;
    HandleResponse(&job);
    if (job != nullptr) {
        // The read takes over the reference HandleResponse added and this use.
        AddRef();
        job->QueueRead(this);
    }
    // Each requeue takes a new use for the new queue entry.
    AddRef();
    responseJob->AddItem(this);
}

void CResponseWorkItem::CheckTimeouts(CWorkItemQueue* tickTackJob, bool* again)
{
    {
        CGoAutoLock lock(&m_lock);
        *again = m_active;
        if (!m_active) return;
        const DWORD now = GoGetTickCount();
        // Only waiting jobs are checked, so a context whose socket is being read is neither kept
        // alive nor closed in that pass.
        for (int i = 0; i < m_waiting.count; ++i) {
            CGoXmlRpcClientContext* context = m_waiting.jobs[i]->GetClientContext();
            CGoXmlRpcManagerBase* manager = context->GetManager();
            if (context->IsClient()) {
                // Unsigned subtraction keeps elapsed right across a wrap of the tick count; e.g. a
                // stored tick of 0xFFFFFF00 and now 0x100 give 0x200.
                const DWORD elapsed = now - context->GetTimerTick();
                context->SetTimerElapsed(elapsed);
                if (elapsed > kGoKeepAliveIntervalMs) {
                    context->SetTimerTick(now);
                    if (manager != nullptr)
                        manager->NotifyEventHandler(context, kGoNotifyStateConnection, kNotifyKeepAlive);
                }
            } else if (context->IsCloseWhenIdle() && now - context->GetLastActivityTick() > kGoServerIdleCloseMs &&
                       !context->IsReleasePosted() && !context->IsClosing()) {
                // A context whose release is posted, or which is already closing, was skipped
                // above, so later passes do not close it again.
                GoLogMessageText(GoLogCategoryGeneral, "ServerContext : ", static_cast<const void*>(context),
                                 " Cookies : ", context->GetCookie(), " Stop connection........ ");
                if (manager != nullptr) manager->CloseClientContext(context, true);
            }
        }
    }
    // The tick-tack entry is renewed on every pass while the item is active.
    AddRef();
    tickTackJob->AddItem(this);
}

int CResponseWorkItem::GetLoad()
{
    CGoAutoLock lock(&m_lock);
    // The load counts both sets; HasRoom, IsEmpty and the ring's choice of item all rest on it.
    return m_busy.count + m_waiting.count;
}

bool CResponseWorkItem::IsPolling()
{
    CGoAutoLock lock(&m_lock);
    return m_polling;
}

bool CResponseWorkItem::IsActive()
{
    CGoAutoLock lock(&m_lock);
    return m_active;
}
