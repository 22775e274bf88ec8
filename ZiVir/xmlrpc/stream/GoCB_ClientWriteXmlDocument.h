// The continuation of a document written on a context's stream: a failed
// write marks the connection broken (GoReportBrokenStream); then the
// caller's callback hears the result.
#pragma once

#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"

class CGoStream;
class CGoXmlRpcClientContext;

class CGoCB_ClientWriteXmlDocument : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_ClientWriteXmlDocument(CGoCallBackBase* parent, CGoStream* stream, CGoReactorBase* reactor,
                                 CGoXmlRpcClientContext* context);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
};
