// The running manager as the transport publishes it, and the look-ups that go
// through it. The transport's start publishes the manager it made and its
// last stop withdraws it, both under the lock here; everything below the
// start (client stubs, context values, the notifier) finds the manager
// through these look-ups and never through the start itself.
#pragma once

#include "ZiVir/rtl/object/GoKernelObject.h"
#include "ZiVir/rtl/object/GoRefPtr.h"
#include "platform/GoThreadSafety.h"
#include "platform/WinTypes.h"

class CGoXmlRpcClientContext;
class CGoXmlRpcManager;

// The lock of the published manager. The start and stop hold it across
// their whole check, publish or withdraw (and their count of starts).
CGoCriticalSection& GoXmlRpcManagerLock();
// The published manager, null when none; the caller holds the lock.
CGoXmlRpcManager* GoPublishedXmlRpcManager() REQUIRES(GoXmlRpcManagerLock());
// Publishes the manager with the one reference the caller hands over (null
// withdraws it); returns the one it replaces, with its reference. The caller
// holds the lock.
CGoXmlRpcManager* GoPublishXmlRpcManager(CGoXmlRpcManager* manager) REQUIRES(GoXmlRpcManagerLock());

// The manager with a reference for the caller; null and E_FAIL when the
// transport is not started.
HRESULT GoGetXmlRpcManager(CGoXmlRpcManager** manager);
HRESULT GoGetXmlRpcManagerRef(CGoRefPtr<CGoXmlRpcManager>& manager);
// The live context of the cookie with a reference (null when none; 0), or
// E_FAIL without manager.
HRESULT GoGetClientContext(DWORD cookie, CGoXmlRpcClientContext** context);
// The context whose request the calling thread serves, with a reference;
// null when it serves none (0). E_FAIL without manager.
HRESULT GoGetCurrentClientContext(CGoXmlRpcClientContext** context);
// The calling thread's context cell (0 without table); E_FAIL without
// manager.
HRESULT GoGetCurrentContextCookie(DWORD* cookie);
// The peer cookie of the manager's default context (0 without one); E_FAIL
// without manager.
HRESULT GoGetDefaultContextPeerCookie(DWORD* cookie);
