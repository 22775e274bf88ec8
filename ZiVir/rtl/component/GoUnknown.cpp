/*
 * Keeps a process-wide count of live CGoUnknownImpl objects and implements the interface-map
 * lookup and atomic reference counting that derived classes forward their CGoUnknown calls to.
 */
#include "ZiVir/rtl/component/GoUnknown.h"

#include <cstring>

namespace {

std::atomic<LONG> g_liveObjects{0};

}  // namespace

CGoUnknownImpl::CGoUnknownImpl() { g_liveObjects.fetch_add(1); }

CGoUnknownImpl::~CGoUnknownImpl() { g_liveObjects.fetch_sub(1); }

LONG CGoUnknownImpl::GetLiveObjectCount() { return g_liveObjects.load(); }

HRESULT CGoUnknownImpl::InternalQueryInterface(void* object, const GoInterfaceMapEntry* map, const GUID& iid,
                                               void** out)
{
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (object == nullptr || map == nullptr) return E_NOINTERFACE;
    // Entries with a null iid are skipped instead of ending the walk; only an offset of
    // kGoInterfaceMapEnd stops it.
    for (const GoInterfaceMapEntry* entry = map; entry->offset != kGoInterfaceMapEnd; ++entry) {
        if (entry->iid != nullptr && std::memcmp(entry->iid, &iid, sizeof(GUID)) == 0) {
            *out = static_cast<char*>(object) + entry->offset;
            InternalAddRef();
            return S_OK;
        }
    }
    return E_NOINTERFACE;
}

ULONG CGoUnknownImpl::InternalAddRef() { return static_cast<ULONG>(m_refCount.fetch_add(1) + 1); }

ULONG CGoUnknownImpl::InternalRelease()
{
    // fetch_sub yields the old value, so a count of 1 becomes 0 here and deletes the object; the
    // return then uses only this local, never a member.
    const LONG count = m_refCount.fetch_sub(1) - 1;
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}
