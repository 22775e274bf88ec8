/*
 * Builds the type-16 state-change record; its XML forms are empty and succeed.
 */
#include "ZiVir/xmlrpc/context/GoXmlRpcNotifyInfo.h"

XMLRPCNOTIFYINFO::XMLRPCNOTIFYINFO() { notifytype = kGoXmlRpcNotifyType; }

XMLRPCNOTIFYINFO::XMLRPCNOTIFYINFO(CGoXmlRpcContextBase* aboutContext, LONG newState, LONG detail)
    : context(aboutContext), state(newState), code(detail)
{
    // Set in the body because notifytype is a base member, which this initializer list cannot
    // name.
    notifytype = kGoXmlRpcNotifyType;
}

XMLRPCNOTIFYINFO::~XMLRPCNOTIFYINFO() = default;

HRESULT XMLRPCNOTIFYINFO::ReadXml(CGoXmlTag*) { return S_OK; }

HRESULT XMLRPCNOTIFYINFO::WriteXml(CGoXmlTag*) { return S_OK; }
