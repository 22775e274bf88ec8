/*
 * Starts and stops the process-wide transport under the manager lock, counting starts so that only
 * the first does the work and only the last stop tears down. A start records each step it
 * completes in a StartUndo. Leaving before Done rolls those steps back in reverse when the
 * StartUndo is destroyed, so a failed start leaves nothing running. After Done, the reactor's
 * reference passes to g_reactor and the manager passes to its publication. GoShutdownXmlRpc
 * unpublishes under the lock, then shuts the manager down, waits, and stops the reactor, pool,
 * sockets and encryption registry outside the lock.
 */
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/socket/GoInitWinSock.h"
#include "ZiVir/xmlrpc/stream/GoStream.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcManagerEx.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"
#include "platform/GoThreadSafety.h"
#include "platform/HeapReuse.h"

#include <atomic>
#include <cstddef>
#include <memory>

namespace {

constexpr DWORD kShutdownWait = 5000;
constexpr int kPoolThreads = 10;

// A separate lock for g_reactor, so shutdown can take the reactor out without holding the manager
// lock.
CGoCriticalSection& ReactorLock()
{
    static CGoCriticalSection lock;
    return lock;
}

// Counts successful starts, including starts that found the manager already published.
LONG g_startCount GUARDED_BY(GoXmlRpcManagerLock()) = 0;
CGoReactor* g_reactor GUARDED_BY(ReactorLock()) = nullptr;  // one reference
std::atomic<GoXmlRpcPoolStart> g_poolStart{nullptr};

// True only when the thread serves a client context whose peer lacks Unicode support; with no
// current context it is false. Adopt takes over the reference the getter returned.
bool ServesNarrowPeer()
{
    CGoXmlRpcClientContext* context = nullptr;
    GoGetCurrentClientContext(&context);
    const auto current = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(context);
    return current && !current->GetPeerUnicodeSupport();
}

// The steps a start took, undone in reverse when a later one fails.
class StartUndo {
public:
    // Runs only if Done was never called, undoing steps in the reverse of their start order. The
    // registry reset always runs, because Init comes before every step that can fail.
    ~StartUndo()
    {
        if (m_done) return;
        if (m_manager != nullptr) {
            // An Initialize that failed may have started the socket polling.
            m_manager->Shutdown(nullptr);
            m_manager->Release();
        }
        if (m_reactor != nullptr) {
            m_reactor->Stop();
            m_reactor->Release();
        }
        if (m_pool) GoStopTransactionSubsystem();
        if (m_winSock) GoShutdownWinSock();
        GoGetTrafficEncryptionManager().Reset();
    }
    void Done() { m_done = true; }

    bool m_winSock = false;
    bool m_pool = false;
    CGoReactor* m_reactor = nullptr;
    CGoXmlRpcManager* m_manager = nullptr;

private:
    bool m_done = false;
};

// Uses the installed pool start, else GoStartTransactionSubsystem, passing 10 as the first
// argument and 0 for the other two.
HRESULT StartPool()
{
    const GoXmlRpcPoolStart start = g_poolStart.load();
    return (start != nullptr ? start : GoStartTransactionSubsystem)(kPoolThreads, 0, 0);
}

// The steps both generations start with: traffic methods, the sockets' count
// and the pool, each noted in undo as it succeeds.
HRESULT StartSocketsAndPool(StartUndo& undo)
{
    // A document's buffers (input, gathered output, its texts) come and go
    // with every request: keep their memory for the next one.
    vmplat::KeepFreedHeapForReuse(2 * static_cast<std::size_t>(kGoMaxInputBytes));
    GoGetTrafficEncryptionManager().Init();
    HRESULT hr = GoInitWinSock();
    if (hr != S_OK) return hr;
    undo.m_winSock = true;
    hr = StartPool();
    if (hr != S_OK) return hr;
    undo.m_pool = true;
    return S_OK;
}

}  // namespace

GoXmlRpcPoolStart GoSetXmlRpcPoolStart(GoXmlRpcPoolStart start) { return g_poolStart.exchange(start); }

HRESULT GoInitXmlRpcEx(DWORD options, const char* protocolVersion, const char* productVersion, bool chooseEncryption)
{
    CGoAutoLock lock(&GoXmlRpcManagerLock());
    if (GoPublishedXmlRpcManager() != nullptr) {
        ++g_startCount;
        return S_FALSE;
    }
    StartUndo undo;
    HRESULT hr = StartSocketsAndPool(undo);
    if (hr != S_OK) return hr;
    undo.m_reactor = new CGoReactor(0);
    // FAILED lets S_FALSE from Start count as started, while Initialize below must return exactly
    // S_OK.
    hr = undo.m_reactor->Start();
    if (FAILED(hr)) return hr;
    undo.m_manager = new CGoXmlRpcManagerEx(undo.m_reactor);
    hr = undo.m_manager->Initialize(0, options, protocolVersion, productVersion, chooseEncryption);
    if (hr != S_OK) return hr;
    // From here on, the destructor leaves the reactor and manager running for the globals to own.
    undo.Done();
    {
        CGoAutoLock reactorLock(&ReactorLock());
        g_reactor = undo.m_reactor;
    }
    GoPublishXmlRpcManager(undo.m_manager);
    ++g_startCount;
    GoXmlSetNarrowPeerTest(&ServesNarrowPeer);
    GoLogMessageText(GoLogCategoryGeneral, "XmlRpcEx Server successfully initialized.");
    return S_OK;
}

namespace {

// The pool's statistics ask for the manager's response work items.
int WorkItemCount()
{
    // Holds a reference while it asks; returns 0 when no manager is published.
    CGoRefPtr<CGoXmlRpcManager> manager;
    GoGetXmlRpcManagerRef(manager);
    return manager ? manager->GetStatisticsValue() : 0;
}

}  // namespace

HRESULT GoInitXmlRpc(LONG port, DWORD options, const char* protocolVersion, const char* productVersion,
                     bool chooseEncryption)
{
    CGoAutoLock lock(&GoXmlRpcManagerLock());
    if (GoPublishedXmlRpcManager() != nullptr) {
        ++g_startCount;
        return S_OK;
    }
    StartUndo undo;
    HRESULT hr = StartSocketsAndPool(undo);
    if (hr != S_OK) return hr;
    undo.m_manager = new CGoXmlRpcManager;
    // The caller's port goes to Initialize. No reactor is made here, so g_reactor stays null and
    // shutdown skips it.
    hr = undo.m_manager->Initialize(port, options, protocolVersion, productVersion, chooseEncryption);
    if (hr != S_OK) return hr;
    undo.Done();
    GoPublishXmlRpcManager(undo.m_manager);
    ++g_startCount;
    GoXmlSetNarrowPeerTest(&ServesNarrowPeer);
    GoSetXmlRpcStatisticsHook(&WorkItemCount);
    GoLogMessageText(GoLogCategoryGeneral, "XmlRpc Server successfully initialized.");
    return S_OK;
}

HRESULT GoShutdownXmlRpc()
{
    CGoXmlRpcManager* manager = nullptr;
    {
        CGoAutoLock lock(&GoXmlRpcManagerLock());
        // A stop without a start returns S_OK without touching the count. With two starts, the
        // first stop takes the count to 1 and returns.
        if (g_startCount == 0 || --g_startCount > 0) return S_OK;
        manager = GoPublishXmlRpcManager(nullptr);
    }
    GoXmlSetNarrowPeerTest(nullptr);
    GoSetXmlRpcStatisticsHook(nullptr);
    HRESULT hr = S_OK;
    if (manager != nullptr) {
        // Shared with Shutdown, so the event can outlive a wait that times out.
        auto stopped = std::make_shared<CGoKernelEvent>(true, false);
        hr = manager->Shutdown(stopped);
        // The logged count is the manager's reference count after this release.
        const ULONG count = manager->Release();
        GoLogMessageText(GoLogCategoryGeneral, "XmlRpc released, crc = ", count);
        GoLogMessageText(GoLogCategoryGeneral, "Wait for shutdown XmlRpc...");
        GoLogMessageText(GoLogCategoryGeneral,
                         stopped->Wait(kShutdownWait) == WAIT_OBJECT_0 ? "XmlRpc stopped." : "Timeout.");
    }
    CGoReactor* reactor = nullptr;
    {
        CGoAutoLock lock(&ReactorLock());
        reactor = g_reactor;
        g_reactor = nullptr;
    }
    if (reactor != nullptr) {
        reactor->Stop();
        reactor->Release();
    }
    // Stopped on every last stop, whichever start function brought the transport up.
    GoStopTransactionSubsystem();
    GoShutdownWinSock();
    GoGetTrafficEncryptionManager().Reset();
    return hr;
}
