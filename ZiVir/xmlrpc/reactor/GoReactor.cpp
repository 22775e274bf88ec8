/*
 * Runs the reactor thread. Work takes packets from the completion port and hands each to Dispatch,
 * which posts the packet's event handler to the pool; for a failed read or write it first tries
 * RepeatOperation. Stop sets a flag and posts a packet with the stop key; the thread then leaves
 * its loop, and Drain shuts the port and dispatches whatever remains without repeats. With no
 * running thread, Stop drains on the caller's thread instead. The socket event manager starts
 * before the reactor thread and is stopped last, in the destructor.
 */
#include "ZiVir/xmlrpc/reactor/GoReactor.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/xmlrpc/reactor/GoEventHandler.h"
#include "ZiVir/xmlrpc/reactor/GoSocketEventManager.h"
#include "ZiVir/xmlrpc/reactor/GoStreamRepeatOperationTransaction.h"
#include "platform/WinError.h"

namespace {

// Atomic because SetDispatchProbe may store it from another thread while the reactor loop loads it
// for every packet.
std::atomic<CGoReactor::DispatchProbe> g_dispatchProbe{nullptr};

}  // namespace

void CGoReactor::SetDispatchProbe(DispatchProbe probe) { g_dispatchProbe = probe; }

CGoReactor::CGoReactor(LONG concurrency) : CGoIOCompletionPort(concurrency)
{
    GoLogMessageText(GoLogCategoryGeneral, " === CGoReactor() === ");
    m_socketEventManager = CGoRefPtr<CGoSocketEventManager>::Adopt(new CGoSocketEventManager());
}

CGoReactor::~CGoReactor()
{
    GoLogMessageText(GoLogCategoryGeneral, " === ~CGoReactor() === ");
    if (HasHandle()) {
        Stop();
        // A stop that timed out left the thread running on this object. The
        // stop packet stays queued until the thread takes it, so it ends.
        WaitForEnd(INFINITE);
        CloseThreadHandle();
    }
    m_socketEventManager->Stop();
}

HRESULT CGoReactor::Start()
{
    // Cleared before the thread starts: a flag still set by an earlier Stop would end Work's loop
    // before its first wait.
    m_stop = 0;
    m_socketEventManager->Start();
    return CGoThread::Start();
}

HRESULT CGoReactor::Stop()
{
    // Set first so that Work, when it returns from any packet, leaves its loop even before it
    // takes the stop packet.
    m_stop = 1;
    if (HasHandle()) {
        PostStatus(0, kGoReactorStopKey, nullptr);
        if (WaitForEnd(kGoThreadStopWaitMs) != WAIT_OBJECT_0) {
            GoLogMessageText(GoLogCategoryGeneral, "CGoReactor::Stop() : shutdown timeout.");
            return 1;
        }
        CloseThreadHandle();
    } else {
        // No thread is taking packets, so the caller empties the port itself; otherwise the queued
        // handlers would never reach their callbacks.
        Drain();
    }
    return 1;
}

void CGoReactor::StopSocketEventManager() { m_socketEventManager->Stop(); }

bool CGoReactor::IsSocketEventManagerStopping() { return m_socketEventManager->IsStopping(); }

HRESULT CGoReactor::InitEvent(int handle, std::uintptr_t key)
{
    if (handle < 0) {
        GoLogErrorText("CGoReactor::InitEvent : Handle=", handle);
        return E_HANDLE;
    }
    if (!AssociateDevice(handle, key)) {
        const DWORD error = GetLastError();
        GoLogErrorText("CGoReactor::InitEvent (Handle=", handle, ") : AssociateDevice failed (", error, ")");
        return HRESULT_FROM_WIN32(error);
    }
    return S_OK;
}

HRESULT CGoReactor::AddEvent(CGoSocketEventHandler* handler) { return m_socketEventManager->AddEvent(handler); }

HRESULT CGoReactor::RepeatOperation(CGoEventHandler* handler, DWORD error)
{
    CGoStreamBase* stream = handler->GetStream();
    if (stream == nullptr || stream->IsBroken()) return E_FAIL;
    if (error != ERROR_BROKEN_PIPE && error != ERROR_OPERATION_ABORTED && error != ERROR_CONNECTION_ABORTED) {
        return E_FAIL;
    }
    if (handler->GetRepeatCount() >= kGoMaxOperationRepeats) {
        GoLogErrorText(
            "CGoReactor::RepeatOperation(): repeat operation failed. (repeat count = ", handler->GetRepeatCount(), ")");
        return E_FAIL;
    }
    handler->IncrementRepeatCount();
    handler->ResetOverlapped();
    // The transaction takes over the handler's reference for the operation. If posting fails, it
    // is released and Dispatch delivers the original error instead.
    auto* repeat = new CGoStreamRepeatOperationTransaction(handler, error);
    if (FAILED(GoPostTransaction(repeat))) {
        repeat->Release();
        return E_FAIL;
    }
    return S_OK;
}

HRESULT CGoReactor::Dispatch(BOOL ok, DWORD error, OVERLAPPED* overlapped, bool mayRepeat, HRESULT result)
{
    CGoEventHandler* handler = CGoEventHandler::FromOverlapped(overlapped);
    if (const DispatchProbe probe = g_dispatchProbe.load(); probe != nullptr && handler != nullptr) probe(handler);
    if (ok) {
        if (handler == nullptr) {
            GoLogErrorText("CGoReactor::Work : pEventHandler = NULL");
            return result;
        }
        GoPostEventHandler(handler);
        return result;
    }
    // A failed wait with no overlapped is a failure of the port itself, not of an operation, so
    // there is no handler to tell.
    if (handler == nullptr) {
        GoLogErrorText("CGoReactor::Work : GetStatus failed : ", error);
        return result;
    }
    const LONG type = handler->GetEventType();
    // Only reads and writes are repeated. Drain passes mayRepeat false because the port is already
    // shut, and a new operation would end at once with 995.
    if (mayRepeat && (type == kGoEventRead || type == kGoEventWrite)) {
        result = RepeatOperation(handler, error);
        // Any other outcome falls through, so the handler still hears the error that the port
        // reported.
        if (result == S_OK) return result;
    }
    // Every failure reaches the callback, a wait for a client's too.
    handler->SetError(error);
    if (handler->GetStream() == nullptr) {
        GoLogErrorText("CGoReactor::Work : pEventHandler[0x", static_cast<const void*>(handler), "]->m_pStream = NULL");
    }
    GoPostEventHandler(handler);
    return result;
}

DWORD CGoReactor::Work()
{
    HRESULT result = S_OK;
    while (m_stop.load() == 0) {
        try {
            CGoFaultGuard guard;
            DWORD bytes = 0;
            std::uintptr_t key = 0;
            OVERLAPPED* overlapped = nullptr;
            // The wait is INFINITE, so the loop wakes only for a packet; Stop therefore posts one
            // rather than relying on the flag alone.
            const BOOL ok = GetStatus(&bytes, &key, &overlapped, INFINITE);
            const DWORD error = ok ? ERROR_SUCCESS : GetLastError();
            // Only a successful packet with the stop key ends the loop; a failed one is dispatched
            // like any other.
            if (ok && key == kGoReactorStopKey) break;
            result = Dispatch(ok, error, overlapped, true, result);
        } catch (CGoException& e) {
            GoLogErrorText("Exception occured in CGoReactor::Work(): ", e.GetMessage());
            // The loop goes on after an exception; this code becomes the thread's exit value
            // unless a later dispatch replaces it.
            result = e.GetCode();
        } catch (CGoStructuredException& e) {
            e.Report("GoXmlRpcEx", 682);
            result = E_FAIL;
        }
    }
    // Reached both on the stop packet and when the flag is seen set, so packets queued behind the
    // stop still reach their callbacks.
    Drain();
    return static_cast<DWORD>(result);
}

void CGoReactor::Drain()
{
    ShutdownPort();
    for (;;) {
        DWORD bytes = 0;
        std::uintptr_t key = 0;
        OVERLAPPED* overlapped = nullptr;
        const BOOL ok = GetStatus(&bytes, &key, &overlapped, 0);
        // With a zero wait on a shut port, a failure without an overlapped means the queue is
        // empty. A failure with one is an operation ended with 995 and is still dispatched.
        if (!ok && overlapped == nullptr) break;  // nothing left
        // A second Stop, such as the destructor's after one that timed out, can leave a further
        // stop packet queued; it carries no handler.
        if (ok && key == kGoReactorStopKey) continue;
        Dispatch(ok, ok ? ERROR_SUCCESS : GetLastError(), overlapped, false, S_OK);
    }
}
