/*
 * Keeps the one published manager pointer under a process-wide lock. The look-ups here copy it
 * with a reference, so callers can use the manager after the lock is released. The context
 * look-ups all go through that copy, and the current-context ones read the calling thread's cookie
 * cell from the thread context table.
 */
#include "ZiVir/xmlrpc/manager/GoPublishedXmlRpcManager.h"

#include "ZiVir/rtl/object/GoAutoLock.h"
#include "ZiVir/xmlrpc/base/GoThreadContextTable.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcClientContext.h"
#include "ZiVir/xmlrpc/manager/GoXmlRpcManager.h"

namespace {

CGoXmlRpcManager* g_manager GUARDED_BY(GoXmlRpcManagerLock()) = nullptr;  // one reference

}  // namespace

CGoCriticalSection& GoXmlRpcManagerLock()
{
    // A function-local static is built on its first use, so the lock exists before any caller
    // needs it.
    static CGoCriticalSection lock;
    return lock;
}

CGoXmlRpcManager* GoPublishedXmlRpcManager() { return g_manager; }

CGoXmlRpcManager* GoPublishXmlRpcManager(CGoXmlRpcManager* manager)
{
    // No reference count changes here: the caller's reference moves into g_manager, and the
    // replaced manager's reference goes back to the caller.
    CGoXmlRpcManager* const withdrawn = g_manager;
    g_manager = manager;
    return withdrawn;
}

HRESULT GoGetXmlRpcManager(CGoXmlRpcManager** manager)
{
    CGoAutoLock lock(&GoXmlRpcManagerLock());
    *manager = g_manager;
    if (g_manager == nullptr) return E_FAIL;
    g_manager->AddRef();
    return S_OK;
}

HRESULT GoGetXmlRpcManagerRef(CGoRefPtr<CGoXmlRpcManager>& manager)
{
    CGoAutoLock lock(&GoXmlRpcManagerLock());
    manager = g_manager;
    return g_manager != nullptr ? S_OK : E_FAIL;
}

HRESULT GoGetClientContext(DWORD cookie, CGoXmlRpcClientContext** context)
{
    *context = nullptr;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    return manager->GetClientContext(cookie, context);
}

HRESULT GoGetCurrentClientContext(CGoXmlRpcClientContext** context)
{
    *context = nullptr;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    DWORD* slot = nullptr;
    GoGetThreadContextSlot(&slot);
    // A cell holding 0 means no current context. The look-up's own result is ignored, so a stale
    // cookie leaves null and still gives S_OK.
    if (slot != nullptr && *slot != 0) manager->GetClientContext(*slot, context);
    return S_OK;
}

HRESULT GoGetCurrentContextCookie(DWORD* cookie)
{
    *cookie = 0;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    DWORD* slot = nullptr;
    GoGetThreadContextSlot(&slot);
    if (slot != nullptr) *cookie = *slot;
    return S_OK;
}

HRESULT GoGetDefaultContextPeerCookie(DWORD* cookie)
{
    *cookie = 0;
    CGoRefPtr<CGoXmlRpcManager> manager;
    if (FAILED(GoGetXmlRpcManagerRef(manager))) return E_FAIL;
    CGoXmlRpcClientContext* context = nullptr;
    manager->GetDefaultClientContext(&context);
    if (context != nullptr) {
        *cookie = static_cast<DWORD>(context->GetPeerCookie());
        context->Release();
    }
    return S_OK;
}
