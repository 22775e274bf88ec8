/*
 * Writes a context's outgoing packets to its blocking socket through one self-reposting posting.
 * Push queues packets and SetSocket enables the job; either one posts only when a packet waits and
 * no posting is counted yet. Each run writes the front packet, ends its write and posts the next
 * run. A failed write puts the packet back, lets that socket go and reports the broken connection.
 * Stop and the destructor write out what is left on the calling thread through Flush, while
 * StopUnsent hands the packets back unwritten.
 */
#include "ZiVir/xmlrpc/blocking/SocketWriteJobTransaction.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoBasePacket.h"
#include "ZiVir/xmlrpc/blocking/GoSocketXmlDocument.h"
#include "ZiVir/xmlrpc/blocking/SocketHolder.h"
#include "ZiVir/xmlrpc/context/ConnectionIsBrokenTransaction.h"

#include <cstdint>
#include <ios>
#include <utility>

CSocketWriteJobTransaction::CSocketWriteJobTransaction(CGoXmlRpcClientContext* context)
    : CClientContextTransaction("CSocketWriteJobTransaction", context)
{}

CSocketWriteJobTransaction::~CSocketWriteJobTransaction() { Flush(); }

bool CSocketWriteJobTransaction::CountPostingLocked()
{
    // m_maximumPosted is 1, so at most one run writes to the socket at a time.
    if (m_posted >= m_maximumPosted) return false;
    ++m_posted;
    return true;
}

void CSocketWriteJobTransaction::Post()
{
    AddRef();
    // The added reference travels with the posting; Execute or Abandon releases it.
    if (SUCCEEDED(GoPostTransaction(this))) return;
    Release();
    EndPosting();
}

void CSocketWriteJobTransaction::EndPosting()
{
    CGoAutoLock lock(&m_lock);
    // The count never goes below zero; this job keeps no idle event.
    if (m_posted > 0) --m_posted;
}

void CSocketWriteJobTransaction::SetSocket(CSocketHolder* holder)
{
    CSocketHolder* old = nullptr;
    bool post = false;
    {
        CGoAutoLock lock(&m_lock);
        old = m_socket;
        m_socket = holder;
        if (holder != nullptr) holder->AddRef();
        // The job is enabled even for a null holder; a run then finds no socket and the packet
        // waits at the front.
        m_enabled = true;
        // Waiting packets are posted only if no posting is counted yet; an outstanding one carries
        // on with the new socket.
        post = !m_queue.empty() && CountPostingLocked();
    }
    if (old != nullptr) old->Release();
    if (post) Post();
}

void CSocketWriteJobTransaction::Push(CGoBasePacket* packet, bool atFront)
{
    bool post = false;
    {
        CGoAutoLock lock(&m_lock);
        if (atFront) {
            // atFront puts the packet ahead of those already waiting.
            m_queue.push_front(packet);
        } else {
            m_queue.push_back(packet);
        }
        // While the job is disabled the packet only waits; SetSocket posts it later.
        post = m_enabled && CountPostingLocked();
    }
    if (post) Post();
}

void CSocketWriteJobTransaction::ReleaseSocket(const CSocketHolder* only)
{
    CSocketHolder* old = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        // A socket attached since the failed one stays.
        if (only != nullptr && m_socket != only) return;
        old = m_socket;
        m_socket = nullptr;
    }
    if (old != nullptr) old->Release();
}

void CSocketWriteJobTransaction::Stop()
{
    {
        CGoAutoLock lock(&m_lock);
        // Disabled first, so no new posting is counted while Flush drains the queue on this
        // thread.
        m_enabled = false;
    }
    Flush();
}

std::deque<CGoBasePacket*> CSocketWriteJobTransaction::StopUnsent()
{
    std::deque<CGoBasePacket*> packets;
    CSocketHolder* old = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        m_enabled = false;
        // The queue and the socket are taken under one lock, so this job writes none of the
        // returned packets.
        packets.swap(m_queue);
        std::swap(old, m_socket);
    }
    if (old != nullptr) old->Release();
    return packets;
}

void CSocketWriteJobTransaction::EndUnsent(const std::deque<CGoBasePacket*>& packets)
{
    for (CGoBasePacket* packet : packets) {
        LogNoSocket();
        packet->EndWrite(E_FAIL);
        packet->Release();
    }
}

void CSocketWriteJobTransaction::Flush()
{
    std::deque<CGoBasePacket*> packets;
    {
        CGoAutoLock lock(&m_lock);
        packets.swap(m_queue);
    }
    for (CGoBasePacket* packet : packets) {
        // After a failed write the socket is let go, so every later packet of the same flush is
        // logged as having no socket and ends with E_FAIL.
        packet->EndWrite(WriteToSocket(packet) ? S_OK : E_FAIL);
        packet->Release();
    }
    ReleaseSocket();
}

CSocketHolder* CSocketWriteJobTransaction::GetSocket()
{
    CGoAutoLock lock(&m_lock);
    // The reference added here is the caller's to release.
    if (m_socket != nullptr) m_socket->AddRef();
    return m_socket;
}

bool CSocketWriteJobTransaction::WriteToSocket(CGoBasePacket* packet)
{
    CGoXmlRpcClientContext* context = GetClientContext();
    CSocketHolder* holder = GetSocket();
    if (holder == nullptr) {
        LogNoSocket();
        return false;
    }
    CGoSocket* socket = holder->GetSocket();
    const HRESULT hr =
        GoWriteXmlDocument(packet->GetDocument(), socket, context->GetReadWriteTimeout(), context->GetByteCounter());
    if (hr != S_OK) {
        GoLogErrorText("WriteToSocket : ctx=0x", std::hex, reinterpret_cast<std::uintptr_t>(context), " cookies=0x",
                       static_cast<DWORD>(context->GetCookie()), ". ERROR(0x", static_cast<DWORD>(hr),
                       ") WRITING TO SOCKET ", socket->GetPeerAddress(), ":", std::dec, socket->GetPort());
        // Only the failed holder is let go, and one attached meanwhile stays. The local reference
        // is released only after the broken-connection transaction has been made with holder.
        ReleaseSocket(holder);
        CGoContextTransaction::Post(new CConnectionIsBrokenTransaction(context, holder));
        holder->Release();
        return false;
    }
    holder->Release();
    return true;
}

void CSocketWriteJobTransaction::LogNoSocket()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    GoLogErrorText("WriteToSocket : ctx=0x", std::hex, reinterpret_cast<std::uintptr_t>(context), " cookies=0x",
                   static_cast<DWORD>(context->GetCookie()), " NO VALID SOCKET");
}

int CSocketWriteJobTransaction::Execute()
{
    CGoXmlRpcClientContext* context = GetClientContext();
    CGoBasePacket* packet = nullptr;
    {
        CGoAutoLock lock(&m_lock);
        if (m_enabled && context->IsActive() && !m_queue.empty()) {
            packet = m_queue.front();
            m_queue.pop_front();
        } else {
            // Ends the posting: the job is disabled, the context is inactive or the queue is
            // empty. The posting's reference is still released below.
            --m_posted;
        }
    }
    if (packet != nullptr) {
        if (WriteToSocket(packet)) {
            packet->EndWrite(S_OK);
            packet->Release();
            // Carries the same counted posting on to the next run, which ends it once the queue is
            // empty.
            Post();
        } else {
            // Back to the front for the next socket, which posts the job
            // again: running on without a socket would only spin. A socket
            // attached during the write found this posting outstanding and
            // posted nothing: the posting goes on for it.
            bool attached = false;
            {
                CGoAutoLock lock(&m_lock);
                m_queue.push_front(packet);
                // WriteToSocket let the failed holder go, so a socket present now was attached
                // during the write.
                attached = m_enabled && m_socket != nullptr;
                if (!attached && m_posted > 0) --m_posted;
            }
            if (attached) Post();
        }
    }
    Release();
    return 0;
}

void CSocketWriteJobTransaction::Abandon()
{
    // A posting the pool drops is uncounted and its reference released; queued packets wait for
    // the next posting.
    EndPosting();
    Release();
}

LONG CSocketWriteJobTransaction::GetPosted()
{
    CGoAutoLock lock(&m_lock);
    // This is a snapshot, which may change as soon as the lock is left.
    return m_posted;
}

std::size_t CSocketWriteJobTransaction::GetQueuedCount()
{
    CGoAutoLock lock(&m_lock);
    return m_queue.size();
}
