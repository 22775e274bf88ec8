/*
 * Execute hands the packet, cancelled or not, to its context's writer. Abandon drops it unwritten
 * after telling its owner.
 */
#include "ZiVir/xmlrpc/context/GoXmlRpcOutputPacket.h"

#include "ZiVir/rtl/log/GoLogText.h"

CGoXmlRpcOutputPacket::CGoXmlRpcOutputPacket(CGoCallBackBase* owner, CGoXmlRpcContextBase* context,
                                             CGoXmlDocument* document, int timeout)
    : CGo_RefContext(context), CGoTransaction("CGoXmlRpcOutputPacket"), m_timeout(timeout), m_owner(owner)
{
    if (document != nullptr) m_document.Swap(*document);
}

CGoXmlRpcOutputPacket::~CGoXmlRpcOutputPacket() = default;

int CGoXmlRpcOutputPacket::Execute()
{
    // Adopts the post's reference, so the packet is released when Execute returns unless the
    // writer took its own.
    CGoRefPtr<CGoXmlRpcOutputPacket> posted = CGoRefPtr<CGoXmlRpcOutputPacket>::Adopt(this);
    HRESULT hr = S_OK;
    if (IsCancelled()) {
        GoLogErrorText("CGoXmlRpcOutputPacket::Execute() : Packet canceled");
        hr = E_FAIL;
    }
    CGoXmlRpcContextBase* context = GetContext();
    return context != nullptr ? context->WriteOutputPacket(*this, hr) : E_FAIL;
}

void CGoXmlRpcOutputPacket::Abandon()
{
    if (CGoCallBackBase* owner = GetOwner()) owner->Abandon();
    Release();
}

LONG CGoXmlRpcOutputPacket::Cancel()
{
    LONG expected = 0;
    // Only the first call swaps 0 to 1; expected then holds the earlier value.
    m_cancelled.compare_exchange_strong(expected, 1);
    return expected;
}
