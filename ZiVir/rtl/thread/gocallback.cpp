#include "ZiVir/rtl/thread/gocallback.h"

#include "ZiVir/rtl/except/GoException.h"
#include "ZiVir/rtl/log/GoLogText.h"

CGoCallBackBase::CGoCallBackBase(CGoCallBackBase* parent) : m_parent(parent)
{
    if (m_parent != nullptr) {
        m_parent->AddRef();
    }
}

CGoCallBackBase::~CGoCallBackBase() = default;

HRESULT CGoCallBackBase::CallBack(HRESULT hr, BOOL synchronous)
{
    // Read before the release: this object may be gone after it.
    CGoCallBackBase* parent = m_parent;
    Release();
    if (parent == nullptr) {
        return hr;
    }
    if (parent->Release() != 1) {
        return hr;
    }
    // The parent may be gone by the time a fault in its CallBack is caught:
    // its name is taken first.
    const char* parentName = parent->GetName();
    try {
        CGoFaultGuard guard;
        return parent->CallBack(hr, synchronous);
    } catch (CGoStructuredException& e) {
        e.Report(__FILE__, __LINE__);
        GoLogErrorText("Exception during the callback...... ", parentName);
        return hr;
    }
}

void CGoCallBackBase::Abandon()
{
    CGoCallBackBase* parent = m_parent;
    Release();
    if (parent != nullptr && parent->Release() == 1) {
        parent->Abandon();
    }
}
