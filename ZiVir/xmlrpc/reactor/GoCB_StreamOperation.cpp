/*
 * Builds the stream-operation callback and finds the reactor that a continuation inherits from its
 * parent callback.
 */
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

CGoCB_StreamOperation::CGoCB_StreamOperation(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor)
    : CGoCallBackBase(parent), m_stream(stream), m_reactor(reactor)
{
    SetName("CGoCB_StreamOperation");
}

CGoCB_StreamOperation::~CGoCB_StreamOperation() = default;

CGoReactorBase* CGoCB_StreamOperation::ReactorOf(CGoCallBackBase* callback)
{
    // A runtime type check: a plain callback, or a null one, yields no reactor.
    auto* operation = dynamic_cast<CGoCB_StreamOperation*>(callback);
    return operation != nullptr ? operation->GetReactor() : nullptr;
}
