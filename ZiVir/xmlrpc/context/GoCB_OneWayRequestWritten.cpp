/*
 * Passes the one-way write's outcome, keyed by request id, to the request table; abandonment does
 * nothing, since no answer is awaited.
 */
#include "ZiVir/xmlrpc/context/GoCB_OneWayRequestWritten.h"

#include "ZiVir/xmlrpc/context/GoXmlRpcRequestTable.h"

CGoCB_OneWayRequestWritten::CGoCB_OneWayRequestWritten(CGoXmlRpcRequestTable* table, LONG requestId)
    : m_table(table), m_requestId(requestId)
{
    SetName("CGoCB_OneWayRequestWritten");
}

HRESULT CGoCB_OneWayRequestWritten::CallBack(HRESULT hr, BOOL synchronous)
{
    m_table->CompleteWrittenRequest(m_requestId, hr, synchronous);
    return hr;
}

void CGoCB_OneWayRequestWritten::Abandon() {}
