// The part of an object that binds it to one client context: the context
// stays alive, with one reference held here, for the object's whole life.
// Transactions, packets and callbacks of one connection carry it as a base,
// and deleting through it destroys the whole object.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/xmlrpc/context/GoXmlRpcContextBase.h"

class CGo_RefContext {
public:
    // A null context binds nothing.
    explicit CGo_RefContext(CGoXmlRpcContextBase* context) : m_context(context) {}
    virtual ~CGo_RefContext() = default;
    CGo_RefContext(const CGo_RefContext&) = delete;
    CGo_RefContext& operator=(const CGo_RefContext&) = delete;

    CGoXmlRpcContextBase* GetContext() const { return m_context.Get(); }

private:
    CGoRefPtr<CGoXmlRpcContextBase> m_context;
};
