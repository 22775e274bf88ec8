// A server program's control of the running transport: listening on a pipe
// or socket endpoint and switching the server and its listener into and out
// of their suspended states. Each needs the started transport (E_FAIL
// without it); listening also needs the stream manager of GoInitXmlRpcEx.
#pragma once

#include "platform/WinTypes.h"

#include <string>

// Listens on the TCP port; a backlog below 1 is taken as 1 (with a
// warning). The listen's result; E_FAIL while sockets are not available.
HRESULT GoListenSocket(LONG port, LONG backlog);
// Listens on the pipe name ("\\.\pipe\NAME"); each client that comes is
// greeted and served. The listen's result.
HRESULT GoListenPipe(const std::string& pipeName);
HRESULT GoResumeXmlRpcServer();
// Requests are no longer served and new connections are refused with the
// reason in the state word. 0.
HRESULT GoSuspendXmlRpcServer(WORD reason);
HRESULT GoSuspendXmlRpcListener();
HRESULT GoResumeXmlRpcListener();
// The manager's SignalEventHandler; E_FAIL without an event handler.
HRESULT GoSignalXmlRpcEventHandler(DWORD value, bool set);
