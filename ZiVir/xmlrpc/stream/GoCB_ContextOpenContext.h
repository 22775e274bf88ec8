// The completion of a client context's opening: it owns the greeting
// document the greeting's steps share and a copy of the connection record.
// When the greeting worked the context takes the stream and its read loop
// starts; the context's event handler hears either way. A record with a
// greeting time-out replaces the context's read/write time-out while the
// context opens; the completion puts the old value back.
#pragma once

#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/base/GoConnectionInfo.h"
#include "ZiVir/xmlrpc/context/GoRefContext.h"
#include "ZiVir/xmlrpc/reactor/GoCB_StreamOperation.h"
#include "platform/WinTypes.h"

class CGoXmlRpcClientContext;

class CGoCB_ContextOpenContext : public CGoCB_StreamOperation, public CGo_RefContext {
public:
    CGoCB_ContextOpenContext(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor,
                             CGoXmlRpcClientContext* context, const CGoConnectionInfo& record);
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;

    CGoXmlDocument* GetDocument() { return &m_document; }

private:
    CGoXmlDocument m_document;
    CGoConnectionInfo m_record;
    int m_savedTimeout = 0;  // 0: none replaced
};
