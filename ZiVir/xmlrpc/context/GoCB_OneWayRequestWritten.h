// The owner of a one-way asynchronous request's output packet. No answer
// comes to a one-way request, so it is over once its document is written:
// the write's outcome completes the request, and its callback (with its
// record and so the slot's last use) goes then rather than at the context's
// Close. An unwritten packet completes nothing; Close cancels the request.
//
// Unlike other callbacks it has no pending reference of its own: the packet
// holds it alone, so a packet that is never written (the blocking
// generation writes a copy of its document) leaves nothing behind.
#pragma once

#include "ZiVir/rtl/gocallback.h"
#include "platform/WinTypes.h"

class CGoXmlRpcRequestTable;

class CGoCB_OneWayRequestWritten : public CGoCallBackBase {
public:
    // The table outlives the callback: the packet holding it binds the
    // table's context.
    CGoCB_OneWayRequestWritten(CGoXmlRpcRequestTable* table, LONG requestId);

    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
    void Abandon() override;

private:
    CGoXmlRpcRequestTable* m_table;
    const LONG m_requestId;
};
