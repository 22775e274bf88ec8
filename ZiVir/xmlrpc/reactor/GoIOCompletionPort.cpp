/*
 * Wraps one completion port whose thread count is not used. Construction creates the port unless
 * concurrency is -1. Association, waiting and posting pass straight through to the port, and
 * PostStatus turns its bool into TRUE or FALSE.
 */
#include "ZiVir/xmlrpc/reactor/GoIOCompletionPort.h"

#include "ZiVir/rtl/log/GoLogText.h"

CGoIOCompletionPort::CGoIOCompletionPort(LONG concurrency)
{
    if (concurrency != -1 && !Create(concurrency)) {
        GoLogErrorText("CGoIOCompletionPort::CGoIOCompletionPort() : Create failed");
    }
}

CGoIOCompletionPort::~CGoIOCompletionPort() = default;

// A second call finds the port already made and succeeds without making another.
bool CGoIOCompletionPort::Create(LONG) { return m_port.IsCreated() || m_port.Create(); }

bool CGoIOCompletionPort::AssociateDevice(int handle, std::uintptr_t key) { return m_port.Associate(handle, key); }

BOOL CGoIOCompletionPort::GetStatus(DWORD* bytes, std::uintptr_t* key, OVERLAPPED** overlapped, DWORD timeoutMs)
{
    return m_port.GetStatus(bytes, key, overlapped, timeoutMs);
}

BOOL CGoIOCompletionPort::PostStatus(DWORD bytes, std::uintptr_t key, OVERLAPPED* overlapped)
{
    return m_port.Post(bytes, key, overlapped) ? TRUE : FALSE;
}
