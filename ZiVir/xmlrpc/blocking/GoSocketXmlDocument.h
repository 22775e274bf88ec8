// Whole documents on a blocking socket: the read stops right after the
// root, so documents follow one another on the connection; the write is
// unformatted and ends with the socket's Flush. Both count the bytes in the
// counter when one is given and catch the library's exceptions and
// processor faults.
#pragma once

#include "platform/WinTypes.h"

class CGoSocket;
class CGoXmlByteCounter;
class CGoXmlDocument;

HRESULT GoReadXmlDocument(CGoXmlDocument& document, CGoSocket* socket, int timeoutMs, CGoXmlByteCounter* counter);
// A null socket gives E_FAIL at once.
HRESULT GoWriteXmlDocument(const CGoXmlDocument& document, CGoSocket* socket, int timeoutMs,
                           CGoXmlByteCounter* counter);
