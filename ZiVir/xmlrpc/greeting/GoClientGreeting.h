// The client's half of the greeting documents, the same for both
// generations: taking in the server's first document and writing the
// "ClientConnectionRequest". The blocking generation's log texts differ a
// little from the stream generation's (blocking = true).
#pragma once

#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "platform/WinTypes.h"

class CGoXmlDocument;
class CGoXmlRpcClientContext;

// The local date and time the request carries; tests put a fixed clock in
// place (null puts the system's back). Returns the clock it replaces.
using GoGreetingClock = void (*)(CGoDate* date, CGoTime* time);
GoGreetingClock GoSetGreetingClock(GoGreetingClock clock);

// Takes the server's document in (peer host name, product version, Unicode
// support, state; a certificate change the server asks for); *chosen gets
// the method when the manager chooses. 0 to go on, else the greeting's end:
// XMLRPC_E_INCOMPATIBLE_VERSION, the refusing server's code, or E_FAIL when
// no method is common.
HRESULT GoTakeServerGreeting(CGoXmlRpcClientContext* context, CGoXmlDocument* document, bool pipe, bool blocking,
                             LONG* chosen);
// Replaces the document by the "ClientConnectionRequest".
void GoWriteConnectionRequest(CGoXmlRpcClientContext* context, CGoXmlDocument* document, bool pipe, LONG chosen);
