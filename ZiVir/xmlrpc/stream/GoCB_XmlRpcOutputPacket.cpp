#include "ZiVir/xmlrpc/stream/GoCB_XmlRpcOutputPacket.h"

CGoCB_XmlRpcOutputPacket::CGoCB_XmlRpcOutputPacket(CGoXmlRpcOutputPacket* packet)
    : CGo_RefContext(packet->GetContext()), m_packet(packet)
{
    SetName("CGoCB_XmlRpcOutputPacket");
}

HRESULT CGoCB_XmlRpcOutputPacket::CallBack(HRESULT hr, BOOL synchronous)
{
    if (CGoXmlRpcContextBase* context = GetContext()) context->SendNextOutputPacket();
    // The owner's completion is the packet's to give, once: the packet holds
    // the owner alive, and the owner's own reference ends with its CallBack.
    if (CGoCallBackBase* owner = m_packet->GetOwner()) owner->CallBack(hr, synchronous);
    return CGoCallBackBase::CallBack(hr, synchronous);
}
