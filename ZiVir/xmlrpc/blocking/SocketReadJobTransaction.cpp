/*
 * Runs the read side of a client context. The response work item queues reads here, and each
 * posted run pops one, reads one document off the held socket and queues it as an input packet; it
 * then either keeps the read going or hands the job back to the work item's polled set. m_lock
 * guards the queue, the posting count, the enabled and closed flags and the held CSocketHolder.
 * Holders and work-item uses are released only after that lock is left. SetSocket joins the
 * manager's work items, Stop leaves them, and Close makes any later SetSocket return without
 * effect. A failed read lets that holder go and posts a CConnectionIsBrokenTransaction.
 */
#include "ZiVir/xmlrpc/blocking/SocketReadJobTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoBasePacket.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcManagerBase.h"

#include <cstdint>
#include <ios>
#include <utility>

CSocketReadJobTransaction::CSocketReadJobTransaction(CGoXmlRpcClientContext* context)
    : CSocketReadJobBase("CSocketReadJobTransaction", context)
{}

CSocketReadJobTransaction::~CSocketReadJobTransaction()
{
    // Each read still queued holds a use of its work item, and m_socket holds the reference
    // SetSocket added.
    for (CResponseWorkItem* item : m_queue) item->Release();
    if (m_socket != nullptr) m_socket->Release();
}

void CSocketReadJobTransaction::DropRead(CSocketReadJobTransaction* job, CResponseWorkItem* item)
{
    // item may be null, and then only the job reference goes; the job reference the caller added
    // for the read is always released.
    if (item != nullptr) item->Release();
    job->Release();
}

void CSocketReadJobTransaction::SetSocket(CSocketHolder* holder)
{
    CSocketHolder* old = nullptr;
    std::deque<CResponseWorkItem*> dropped;
    {
        CGoAutoLock lock(&m_lock);
        // Once Close has run, the holder is not kept and no reference is added to it.
        if (m_closed) return;
        old = m_socket;
        m_socket = holder;
        if (holder != nullptr) holder->AddRef();
        // Publishing the new handle makes the work item poll this socket; GetSocketHolder hands
        // the holder out only while this handle matches.
        SetSocketHandle(holder != nullptr ? holder->GetSocket()->GetHandle() : -1);
        m_enabled = true;
        // Reads queued for the old socket are dropped below, each with its work-item use and job
        // reference.
        dropped.swap(m_queue);
    }
    if (old != nullptr) old->Release();
    for (CResponseWorkItem* item : dropped) DropRead(this, item);
    CGoXmlRpcManagerBase* manager = GetClientContext()->GetManager();
    // A job that already has a work item is still joined, so it is not added a second time.
    if (manager == nullptr || GetWorkItem() != nullptr) return;
    manager->AddReadJob(this);
    // A Stop that came in before the job joined found nothing to leave: the
    // job leaves here, or the work items would keep it, and its context,
    // for ever.
    bool stopped = false;
    {
        CGoAutoLock lock(&m_lock);
        stopped = !m_enabled;
    }
    if (stopped) manager->RemoveReadJob(this);
}

void CSocketReadJobTransaction::InvalidateSocket(const CSocketHolder* only)
{
    CSocketHolder* old = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        // A socket attached since the failed one stays.
        if (only != nullptr && m_socket != only) return;
        old = m_socket;
        m_socket = nullptr;
        // With the handle at -1 the work item stops polling, and GetSocketHolder returns null from
        // now on.
        SetSocketHandle(-1);
    }
    if (old != nullptr) old->Release();
}

void CSocketReadJobTransaction::Close()
{
    {
        CGoAutoLock lock(&m_lock);
        // Set before Stop, so a SetSocket that comes in during the close returns early instead of
        // enabling the job again.
        m_closed = true;
    }
    Stop();
    InvalidateSocket();
}

void CSocketReadJobTransaction::Stop()
{
    // Blocks until no posting is outstanding, that is until m_posted has come back to 0.
    m_idle.Wait(INFINITE);
    std::deque<CResponseWorkItem*> dropped;
    bool leave = false;
    {
        CGoAutoLock lock(&m_lock);
        // The handle is cleared even when the job was already stopped, so polling ends either way.
        SetSocketHandle(-1);
        // Only an enabled job is in the work items, so RemoveReadJob runs once for each SetSocket
        // that joined it.
        if (m_enabled) {
            leave = true;
            dropped.swap(m_queue);
            m_enabled = false;
        }
    }
    CGoXmlRpcManagerBase* manager = GetClientContext()->GetManager();
    if (leave && manager != nullptr) manager->RemoveReadJob(this);
    for (CResponseWorkItem* item : dropped) DropRead(this, item);
}

void CSocketReadJobTransaction::QueueRead(CResponseWorkItem* item)
{
    bool post = false;
    {
        CGoAutoLock lock(&m_lock);
        if (m_enabled) {
            // The queue takes over the item's use and the job reference; item is cleared so
            // neither is dropped below.
            m_queue.push_back(item);
            item = nullptr;
            // m_maximumPosted is 1. The first read finds m_posted at 0, resets idle, counts 1 and
            // posts. A second read while that run is outstanding finds 1 and only queues, and the
            // running Execute's closing Post picks it up.
            if (m_posted < m_maximumPosted) {
                m_idle.Reset();
                ++m_posted;
                post = true;
            }
        }
    }
    // A stopped job takes no reads: what this one carried goes back.
    if (item != nullptr) DropRead(this, item);
    if (post) Post();
}

void CSocketReadJobTransaction::Post()
{
    AddRef();
    // The reference added just before travels with the posting and is released by Execute or
    // Abandon.
    if (SUCCEEDED(GoPostTransaction(this))) return;
    Release();
    CGoAutoLock lock(&m_lock);
    // A refused posting ends; with none left the idle event is set and Stop may go on.
    EndPostingLocked();
}

void CSocketReadJobTransaction::EndPostingLocked()
{
    // The count never goes below zero.
    if (m_posted > 0) --m_posted;
    if (m_posted == 0) m_idle.Set();
}

CSocketHolder* CSocketReadJobTransaction::GetSocketHolder()
{
    CGoAutoLock lock(&m_lock);
    // A holder whose socket no longer matches the published handle is not handed out, as after
    // Stop has set the handle to -1.
    if (m_socket == nullptr || m_socket->GetSocket()->GetHandle() != GetSocketHandle()) return nullptr;
    m_socket->AddRef();
    return m_socket;
}

bool CSocketReadJobTransaction::ReadFromSocket(CSocketHolder* holder)
{
    CGoSocket* socket = holder->GetSocket();
    CGoXmlRpcClientContext* context = GetClientContext();
    CGoXmlDocument document;
    // Reads one whole document from the socket with the context's read/write timeout, adding the
    // bytes to the context's counter.
    const HRESULT hr = GoReadXmlDocument(document, socket, context->GetReadWriteTimeout(), context->GetByteCounter());
    if (hr != S_OK) {
        GoLogErrorText("ReadFromSocket : ctx=0x", std::hex, reinterpret_cast<std::uintptr_t>(context), " cookies=0x",
                       static_cast<DWORD>(context->GetCookie()), " ERROR(0x", static_cast<DWORD>(hr),
                       ") READING FROM SOCKET ", socket->GetPeerAddress(), ":", std::dec, socket->GetPort());
        // Only this holder is let go, so a socket attached since stays polled.
        InvalidateSocket(holder);
        CGoContextTransaction::Post(new CConnectionIsBrokenTransaction(context, holder));
        return false;
    }
    auto* packet = new CGoBasePacket;
    // The document is swapped into the packet rather than copied.
    packet->GetDocument().Swap(document);
    context->QueueInputPacket(packet);
    return true;
}

int CSocketReadJobTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    CResponseWorkItem* item = nullptr;
    bool stop = false;
    {
        CGoAutoLock lock(&m_lock);
        // Any of these ends the posting: a disabled job, an inactive context, or no read left to
        // take.
        if (!m_enabled || !context->IsActive() || m_queue.empty()) {
            stop = true;
            // Reads still queued on a disabled job are Stop's to drop.
            EndPostingLocked();
        } else {
            item = m_queue.front();
            m_queue.pop_front();
        }
    }
    if (stop) {
        // The posting's own reference goes; no further Post is made.
        Release();
        return 0;
    }
    bool passedOn = false;
    CSocketHolder* holder = GetSocketHolder();
    if (holder == nullptr) {
        GoLogErrorText("CSocketReadJobTransaction[0x", std::hex, reinterpret_cast<std::uintptr_t>(this),
                       "]::Execute() - no socket available. Ctx=0x", reinterpret_cast<std::uintptr_t>(context),
                       ", cookies=0x", static_cast<DWORD>(context->GetCookie()));
    } else {
        CGoSocket* socket = holder->GetSocket();
        // Only a zero result is taken as data ready at once; anything else is logged and the item
        // is rearmed below.
        const int ready = socket->WaitReadable(0);
        if (ready != 0) {
            GoLogErrorText("CSocketReadJobTransaction[0x", std::hex, reinterpret_cast<std::uintptr_t>(this),
                           "]::Execute() - fake packet received. Error=0x", static_cast<DWORD>(ready));
        } else if (ReadFromSocket(holder)) {
            // Another document follows when bytes are there or come soon.
            bool more = socket->HasBufferedInput() != 0;
            // With nothing buffered, waits up to m_pollTime (100 ms unless set) and receives into
            // the socket's buffer; more becomes true only if that left buffered input.
            if (!more && socket->WaitReadable(m_pollTime) == 0 && socket->Receive(m_pollTime) == 0) {
                more = socket->HasBufferedInput() != 0;
            }
            if (more) {
                {
                    CGoAutoLock lock(&m_lock);
                    if (m_enabled) {
                        // The item's use and the job reference move with the read to the next run,
                        // which reads the next document without the work item polling again.
                        m_queue.push_back(item);
                        passedOn = true;
                    }
                }
            }
        }
        holder->Release();
    }
    if (!passedOn) {
        // Back to the polled set; also after a failure, whose socket is no
        // longer polled, so the job is not left busy for ever.
        if (item != nullptr) item->RearmReadJob(this);
        // Gives back the item's use and the job reference that the read carried.
        DropRead(this, item);
    }
    // The next run takes the next read, or ends the posting.
    Post();
    // Ends this run's posting reference; Post above has already added its own, so the job stays
    // alive.
    Release();
    return 0;
}

void CSocketReadJobTransaction::Abandon()
{
    {
        CGoAutoLock lock(&m_lock);
        // A posting the pool drops ends here; reads still queued stay until Stop or the
        // destructor.
        EndPostingLocked();
    }
    Release();
}
