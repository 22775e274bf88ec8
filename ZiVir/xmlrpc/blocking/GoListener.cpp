/*
 * Runs the accept loop on the listener's own thread: Run polls the listening socket, accepts a
 * connection and hands ownership to OnAccept, which may move the socket out. The stop event ends
 * the loop, and the done event tells the destructor that no thread is left using the socket.
 */
#include "ZiVir/xmlrpc/blocking/GoListener.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"

namespace {

constexpr DWORD kStopCheckMs = 100;
constexpr DWORD kAcceptMs = 500;
constexpr int kTimedOut = 10060;

}  // namespace

CGoListener::CGoListener(int port) : m_port(port) {}

CGoListener::~CGoListener()
{
    // Done is waited for first, because the thread may still be using m_socket; the socket is
    // closed only after the thread has ended.
    m_done.Wait(INFINITE);
    WaitForEnd(INFINITE);
    m_socket.CloseSocket();
}

HRESULT CGoListener::StartListening()
{
    const int listened = m_socket.Listen(m_port);
    if (listened != 0) return listened;
    m_stop.Reset();
    m_done.Reset();
    const HRESULT hr = Start();
    // Start failed, so no thread will ever set done; setting it here keeps the destructor from
    // waiting forever.
    if (FAILED(hr)) m_done.Set();
    return hr;
}

HRESULT CGoListener::StopListening()
{
    m_stop.Set();
    GoLogMessageText(GoLogCategoryWinsock, "Socket stoped listening on port ", m_port, ".");
    return S_OK;
}

DWORD CGoListener::Run()
{
    int result = 0;
    while (m_stop.Wait(0) != WAIT_OBJECT_0) {
        result = m_socket.WaitReadable(kStopCheckMs);
        if (result == kTimedOut) continue;
        if (result != 0) {
            GoLogErrorText("WSAEnumNetworkEvents.Accept, error = ", result);
            break;
        }
        CGoSocket* accepted = nullptr;
        result = m_socket.Accept(&accepted, kAcceptMs);
        if (result == kTimedOut) continue;
        // Any other accept failure, or a null socket, ends the loop and so the listener; Run
        // returns that result.
        if (result != 0 || accepted == nullptr) break;
        // If OnAccept leaves the socket in place, it is destroyed at the end of this pass, which
        // closes the connection; a socket that was moved out is not logged as refused.
        std::unique_ptr<CGoSocket> socket(accepted);
        try {
            CGoFaultGuard guard;
            if (OnAccept(socket) != S_OK && socket) {
                GoLogMessageText(GoLogCategoryWinsock, "Connection refused on port ", m_port, " from '",
                                 socket->GetPeerAddress(), "' port ", socket->GetPort(), ".");
            }
        } catch (CGoStructuredException& e) {
            GoLogErrorText("Exception in CGoListener.");
            e.Report("GoListener", __LINE__);
        }
    }
    m_done.Set();
    return static_cast<DWORD>(result);
}
