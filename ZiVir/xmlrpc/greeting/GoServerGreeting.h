// The server's half of the greeting documents, the same for both
// generations: reading the client's "ClientConnectionRequest" and writing
// the "ClientConnectionResponse".
#pragma once

#include "ZiVir/rtl/time/GoDate.h"
#include "ZiVir/rtl/time/GoTime.h"
#include "platform/WinTypes.h"

#include <string>

class CGoXmlDocument;
class CGoXmlRpcClientContext;
class CGoXmlRpcManagerBase;

struct GoConnectionRequest {
    DWORD cookie = static_cast<DWORD>(-1);
    std::string hostName;
    std::string version;
    std::string productVersion;
    CGoDate date;
    CGoTime time;
    bool unicode = false;
    // The client's "versionEx", or, when the manager chooses and the client
    // asked for none, the choice from its list (kGoNoTrafficMethod, logged,
    // when none is common).
    LONG methodId = 0;
};

// Reads Body/"ClientConnectionRequest" and resets the document for the
// answer; false (the document untouched) without the element. A socket
// server that allows TLS and agrees to another method logs a warning.
bool GoReadConnectionRequest(CGoXmlDocument* document, CGoXmlRpcManagerBase* manager, bool pipe,
                             GoConnectionRequest& request);
// Stores what the client told of itself in the context and writes the
// answer with the context's cookie and the method.
void GoAnswerConnectionRequest(CGoXmlDocument* document, CGoXmlRpcClientContext* context,
                               const GoConnectionRequest& request);
