// The callback of one stream operation: it holds the stream and the reactor
// the operation runs on, and receives the operation's byte count before its
// CallBack runs. Every continuation of the stream's reads and writes derives
// from it and hands its reactor to the continuations it creates.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/xmlrpc/reactor/GoReactorBase.h"
#include "ZiVir/xmlrpc/reactor/GoStreamBase.h"
#include "platform/WinTypes.h"

class CGoCB_StreamOperation : public CGoCallBackBase {
public:
    // Holds the parent (when given), the stream and the reactor (may be
    // null) with a reference each.
    CGoCB_StreamOperation(CGoCallBackBase* parent, CGoStreamBase* stream, CGoReactorBase* reactor);
    ~CGoCB_StreamOperation() override;

    CGoStreamBase* GetStream() const { return m_stream.Get(); }
    CGoReactorBase* GetReactor() const { return m_reactor.Get(); }
    // The reactor a continuation made under this callback takes: the
    // callback's own when it is a stream operation, else none.
    static CGoReactorBase* ReactorOf(CGoCallBackBase* callback);

    // The bytes the finished read or write moved (-1: a traffic read failed).
    LONG GetRet() const { return m_nRet; }
    void SetRet(LONG count) { m_nRet = count; }

private:
    CGoRefPtr<CGoStreamBase> m_stream;
    CGoRefPtr<CGoReactorBase> m_reactor;
    LONG m_nRet = 0;
};
