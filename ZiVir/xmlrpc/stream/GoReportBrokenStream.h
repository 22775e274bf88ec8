// How a stream context's failed read or write is reported: the stream is
// flagged broken, so nothing more is read, written or repeated on it, and,
// unless the context is closing or being released, the failure is logged and
// a CConnectionIsBrokenTransaction posted for this stream.
#pragma once

#include "platform/WinTypes.h"

class CGoStream;
class CGoXmlRpcClientContext;

// "ClientContext (Err = <hr>): <context> Cookies : <cookie><what><address>'
// port <port>": the line names the connection and the code, never what was
// sent.
void GoReportBrokenStream(CGoXmlRpcClientContext* context, CGoStream* stream, HRESULT hr, const char* what);
