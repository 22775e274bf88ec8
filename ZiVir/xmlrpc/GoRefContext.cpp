/*
 * Stores the given client context; the destructor adds nothing of its own.
 */
#include "ZiVir/xmlrpc/GoRefContext.h"

#include "ZiVir/xmlrpc/GoXmlRpcClientContext.h"

CGo_RefContext::CGo_RefContext(CGoXmlRpcClientContext* context) : m_context(context) {}

CGo_RefContext::~CGo_RefContext() = default;
