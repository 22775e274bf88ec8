/*
 * Holds the calls a server program uses to control the running transport. Each call gets the
 * manager with a reference from GoGetXmlRpcManagerRef, or returns E_FAIL when that fails. It then
 * makes one manager call and logs the step. Listening also needs the manager to be a
 * CGoXmlRpcManagerEx, which is checked by dynamic_cast.
 */
#include "ZiVir/xmlrpc/GoXmlRpcServerControl.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/log/GoLogger.h"
#include "ZiVir/xmlrpc/GoInitXmlRpcEx.h"
#include "ZiVir/xmlrpc/stream/GoXmlRpcManagerEx.h"

namespace {

HRESULT Listen(const CGoConnectionInfo& record)
{
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    // A manager that is not a stream manager cannot listen, so the result is E_FAIL.
    auto* streams = dynamic_cast<CGoXmlRpcManagerEx*>(manager.Get());
    return streams != nullptr ? streams->Listen(record) : E_FAIL;
}

// Runs the change on the manager; E_FAIL without one.
template <class Change>
HRESULT OnManager(Change change)
{
    // The reference keeps the manager alive while the change runs.
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    return change(*manager);
}

}  // namespace

HRESULT GoListenSocket(LONG port, LONG backlog)
{
    // A backlog of 0 or below becomes 1, for example -3 becomes 1.
    if (backlog < 1) {
        GoLogWarningText("GoListenSocket: backlog isn't valid");
        backlog = 1;
    }
    CGoConnectionInfo record;
    // The other fields keep the record's defaults.
    record.m_Port = port;
    record.m_StreamType = kGoStreamTypeSocket;
    record.m_Backlog = backlog;
    const HRESULT hr = Listen(record);
    if (SUCCEEDED(hr)) {
        GoLogMessageText(GoLogCategoryGeneral, "> Listen socket (port: ", port, ", backlog: ", backlog, ")");
    }
    return hr;
}

HRESULT GoListenPipe(const std::string& pipeName)
{
    CGoConnectionInfo record;
    // Port 1 replaces the default -1, which would mark the record as having no endpoint.
    record.m_Port = 1;
    record.m_Address = pipeName;
    record.m_StreamType = kGoStreamTypePipe;
    const HRESULT hr = Listen(record);
    if (SUCCEEDED(hr)) GoLogMessageText(GoLogCategoryGeneral, "> Listen pipe (name: ", pipeName, ")");
    return hr;
}

HRESULT GoResumeXmlRpcServer()
{
    return OnManager([](CGoXmlRpcManager& manager) {
        const HRESULT hr = manager.ResumeServer();
        GoLogMessageText(GoLogCategoryGeneral, "XmlRpc Server resumed.");
        return hr;
    });
}

HRESULT GoSuspendXmlRpcServer(WORD reason)
{
    return OnManager([reason](CGoXmlRpcManager& manager) {
        // SuspendServer's result is not checked, and S_OK is returned.
        manager.SuspendServer(reason);
        GoLogMessageText(GoLogCategoryGeneral, "XmlRpc Server suspended.");
        return S_OK;
    });
}

HRESULT GoSuspendXmlRpcListener()
{
    return OnManager([](CGoXmlRpcManager& manager) {
        manager.SuspendListening();
        GoLogMessageText(GoLogCategoryGeneral, "XmlRpc listener suspended.");
        return S_OK;
    });
}

HRESULT GoResumeXmlRpcListener()
{
    return OnManager([](CGoXmlRpcManager& manager) {
        manager.ResumeListening();
        GoLogMessageText(GoLogCategoryGeneral, "XmlRpc listener resumed.");
        return S_OK;
    });
}

HRESULT GoSignalXmlRpcEventHandler(DWORD value, bool set)
{
    // The handler's outcome is passed through, so E_FAIL means either no manager or no event
    // handler.
    return OnManager([value, set](CGoXmlRpcManager& manager) { return manager.SignalEventHandler(value, set); });
}
