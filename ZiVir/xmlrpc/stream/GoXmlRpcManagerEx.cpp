/*
 * Implements the stream manager's life cycle, context opening, listening and server greeting.
 * Shutdown runs in order: it flushes the contexts' queued output within one time budget, closes
 * the listening stream, runs the base shutdown and then stops the reactor. The listen lock pairs
 * m_listening with m_shutDown, so a Listen that races Shutdown either stores its stream where
 * Shutdown closes it or fails. Opening a context and greeting a client both end in a callback
 * object, run either as the continuation of the I/O or here on its result.
 */
#include "ZiVir/xmlrpc/stream/GoXmlRpcManagerEx.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/rtl/xml/GoXmlErrorValues.h"
#include "ZiVir/rtl/xml/GoXmlValues.h"
#include "ZiVir/xmlrpc/base/GoTickCount.h"
#include "ZiVir/xmlrpc/stream/GoCB_ManagerOpenContext.h"
#include "ZiVir/xmlrpc/stream/GoCB_ManagerStreamListen.h"
#include "ZiVir/xmlrpc/stream/GoCB_SetupClientConnection.h"
#include "ZiVir/xmlrpc/stream/GoPipeStream.h"
#include "ZiVir/xmlrpc/stream/GoSocketStream.h"
#include "ZiVir/xmlrpc/stream/GoStreamXmlDocument.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcClientContextEx.h"
#include "ZiVir/xmlrpc/traffic/GoTrafficEncryptionManager.h"

#include <ios>
#include <new>

namespace {

// Time-out in milliseconds for writing the refusal to a client of a suspended server.
constexpr DWORD kRefusalTimeout = 1000;
// The code written in the refusal's "error" element.
constexpr LONG kSuspendedCode = MakeHResult(0x8000000Au);

}  // namespace

CGoXmlRpcManagerEx::CGoXmlRpcManagerEx(CGoReactor* reactor) : m_reactor(reactor) {}

CGoXmlRpcManagerEx::~CGoXmlRpcManagerEx() = default;

HRESULT CGoXmlRpcManagerEx::Initialize(LONG, DWORD options, const char* protocolVersion, const char* productVersion,
                                       bool chooseEncryption)
{
    InitializeSettings(options, protocolVersion, productVersion, chooseEncryption);
    return S_OK;
}

HRESULT CGoXmlRpcManagerEx::Shutdown(std::shared_ptr<CGoKernelEvent> event)
{
    // Flushing must come before the base Shutdown, because closing a context drops its queued
    // packets unwritten.
    FlushContexts();
    CGoRefPtr<CGoStream> listening;
    {
        // Setting m_shutDown and taking the stream in one step means any Listen after this point
        // fails at its own check. The stream is closed outside the lock.
        CGoAutoLock lock(&m_listenLock);
        m_shutDown = true;
        listening = std::move(m_listening);
    }
    // Its pending wait ends, and with it the stream's hold on the manager.
    if (listening) listening->Close();
    CGoXmlRpcManager::Shutdown(std::move(event));
    if (m_reactor) m_reactor->StopSocketEventManager();
    return S_OK;
}

void CGoXmlRpcManagerEx::FlushContexts()
{
    CGoPtrVector<CGoClientContextInfo> infos(true);
    GetContextInfoList(infos);
    // All waits share one budget counted from here. For example, if the first context took 700 ms,
    // the next waits at most 300 ms, and once 1000 ms have passed each remaining context is only
    // checked (a wait of 0). The DWORD subtraction stays right across a tick-count wrap.
    const DWORD start = GoGetTickCount();
    for (const CGoClientContextInfo* info : infos) {
        CGoXmlRpcClientContext* found = nullptr;
        // A context that has gone since the list was taken leaves found null, which the cast below
        // turns into a skip.
        GetClientContext(info->m_cookie, &found);
        const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(found);
        // Only stream contexts have an output queue to wait for.
        auto* stream = dynamic_cast<CGoXmlRpcClientContextEx*>(context.Get());
        if (stream == nullptr) continue;
        const DWORD spent = GoGetTickCount() - start;
        stream->WaitOutputIdle(spent < kGoShutdownFlushMs ? kGoShutdownFlushMs - spent : 0);
    }
}

HRESULT CGoXmlRpcManagerEx::OpenClientContext(const CGoConnectionInfo& record, DWORD* cookie, CGoCallBackBase* callback,
                                              CGoXmlRpcContextEventHandler* eventHandler)
{
    // The suspended check comes first, so *cookie stays untouched on that path.
    if ((GetState() & XMLRPC_SUSPENDED) != 0) return E_FAIL;
    if (cookie != nullptr) *cookie = static_cast<DWORD>(-1);
    CGoXmlRpcClientContext* made = nullptr;
    // Success is judged by the pointer, not the returned code. The local reference goes when this
    // function returns.
    CreateClientContext(&made, true, eventHandler);
    if (made == nullptr) return E_FAIL;
    const auto context = CGoRefPtr<CGoXmlRpcClientContext>::Adopt(made);
    auto* opened = new CGoCB_ManagerOpenContext(callback, this, made, cookie);
    // Here OpenContext finishes later and hands its result to opened. Otherwise opened runs here
    // on that result, and its return value is returned.
    if (callback != nullptr || eventHandler != nullptr) return made->OpenContext(record, opened);
    return opened->CallBack(made->OpenContext(record, nullptr), TRUE);
}

// The context array makes its stream contexts here, beside the manager that
// asks for them, so the array knows the stream context only by name.
HRESULT CGoClientContextArray::CreateClientContextEx(CGoXmlRpcManagerBase* manager, bool client,
                                                     CGoXmlRpcClientContextEx** context, CGoReactorBase* reactor,
                                                     CGoXmlRpcContextEventHandler* eventHandler)
{
    *context = nullptr;
    CGoRefPtr<CGoXmlRpcClientContextEx> made;
    try {
        made.Attach(new CGoXmlRpcClientContextEx(reactor, eventHandler));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    // On a failed registration, made releases the new context.
    if (AddClientContext(manager, client, made.Get()) == nullptr) return E_FAIL;
    *context = made.Detach();
    return S_OK;
}

HRESULT CGoXmlRpcManagerEx::CreateClientContext(CGoXmlRpcClientContext** context, bool client,
                                                CGoXmlRpcContextEventHandler* eventHandler)
{
    CGoXmlRpcClientContextEx* made = nullptr;
    const HRESULT hr = GetContextArray().CreateClientContextEx(this, client, &made, m_reactor.Get(), eventHandler);
    *context = made;
    return hr;
}

CGoStream* CGoXmlRpcManagerEx::NewStream(const CGoConnectionInfo& record)
{
    if (record.m_StreamType == kGoStreamTypePipe) return new CGoPipeStream(this);
    if (record.m_StreamType == kGoStreamTypeSocket) return new CGoSocketStream(this);
    return nullptr;
}

HRESULT CGoXmlRpcManagerEx::Listen(const CGoConnectionInfo& record)
{
    // Port -1 means no listening, which still counts as success.
    if (record.m_Port == -1) return S_OK;
    const auto stream = CGoRefPtr<CGoStream>::Adopt(NewStream(record));
    if (!stream) return E_FAIL;
    {
        CGoAutoLock lock(&m_listenLock);
        // A stream made after Shutdown is released when this function returns.
        if (m_shutDown) return E_FAIL;
        m_listening = stream;
    }
    // m_listening keeps the stream alive while the callback holds it only as a raw pointer.
    return stream->Listen(record, new CGoCB_ManagerStreamListen(nullptr, stream.Get(), m_reactor.Get(), this));
}

HRESULT CGoXmlRpcManagerEx::SetupClientConnection(CGoXmlDocument* document, CGoStream* stream,
                                                  CGoCallBackBase* callback)
{
    // The callback may hold the stream's last reference: the refusal is
    // written after it ran.
    const CGoRefPtr<CGoStream> held(stream);
    // Copied so the log line below needs nothing from the stream.
    const CGoConnectionInfo record = stream->GetConnectionInfo();
    if ((GetState() & XMLRPC_SUSPENDED) != 0) {
        GoLogWarningText("CGoXmlRpcManagerEx::SetupClientConnection() : refuse connection (state = XMLRPC_SUSPENDED)");
        // The callback hears the failure before the refusal is written. The refusal write has no
        // continuation, and nothing is read back.
        if (callback != nullptr) callback->CallBack(E_FAIL, FALSE);
        CGoXmlDocument refusal;
        GoXmlWriteError(refusal.GetBody(), "error", kSuspendedCode, "Server in suspended state", 0);
        GoXmlWriteULong(refusal.GetBody(), "state", GetState());
        GoWriteXmlDocument(refusal, stream, kRefusalTimeout, nullptr, nullptr);
        return E_FAIL;
    }
    auto* written = new CGoCB_SetupClientConnection_Write(callback, stream, m_reactor.Get(), this, document);
    // The second argument is true only for pipe streams.
    WriteServerGreeting(document, record.m_StreamType == kGoStreamTypePipe);
    if (callback != nullptr) {
        // Here written runs when the write completes, and only the write's own start result is
        // returned.
        return GoWriteXmlDocument(*document, stream, kGoServerGreetingTimeout, nullptr, written);
    }
    // Without a callback the write runs here, and written's result, logged on failure, is the
    // greeting's result.
    const HRESULT hr =
        written->CallBack(GoWriteXmlDocument(*document, stream, kGoServerGreetingTimeout, nullptr, nullptr), TRUE);
    if (FAILED(hr)) {
        GoLogErrorText("SetupClientConnection [", record.m_Address, ":", record.m_Port, "] failed with error: 0x",
                       std::hex, static_cast<DWORD>(hr), " : CGoXmlRpcManagerEx::SetupClientConnection()");
    }
    return hr;
}
