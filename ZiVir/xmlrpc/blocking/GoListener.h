// A thread that waits for TCP connections on a port and hands each accepted
// socket to the subclass (OnAccept). It checks for a stop every 100 ms, so a
// stopped listener ends within about that time. The done event is set
// whenever no listening thread runs or will run, so a listener that never
// listened, or failed to, is destroyed at once.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/thread/GoThread.h"
#include "ZiVir/xmlrpc/socket/GoSocket.h"
#include "platform/WinTypes.h"

#include <memory>

class CGoListener : public CGoThread {
public:
    explicit CGoListener(int port);
    // Waits until no listening thread runs, then closes the socket.
    ~CGoListener() override;

    // Listens on the port and starts the thread; the socket's error, or the
    // thread's, when that fails.
    virtual HRESULT StartListening();
    // Asks the thread to end; does not wait. 0.
    virtual HRESULT StopListening();
    // 0 takes the accepted socket; any other result refuses the connection,
    // which is then closed.
    virtual HRESULT OnAccept(std::unique_ptr<CGoSocket>& socket) = 0;

    DWORD Run() override;
    int GetPort() const { return m_port; }
    bool WaitDone(DWORD timeoutMs) { return m_done.Wait(timeoutMs) == WAIT_OBJECT_0; }

private:
    CGoKernelEvent m_done{true, true};
    CGoKernelEvent m_stop{true, false};
    const int m_port;
    CGoSocket m_socket;
};
