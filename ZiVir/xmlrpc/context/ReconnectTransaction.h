// The reconnect checks of a broken client context: it looks at the context
// at once and then every kGoDelayReconnectCheck ms (4000), four times in all.
// A client context is back when something attached a new connection (it is
// active again); a server context tries to open its connection again
// (Reopen). Back: "Reconnect OK!". Otherwise the fifth run gives up with
// "Reconnect FAIL! ... Retry limit." and posts the context's release; a
// context that started closing meanwhile is given up with "Context closing."
// and left to the close that is under way; a Close while a check waits has
// it run at once.
#pragma once

#include "ZiVir/xmlrpc/context/GoContextTransaction.h"

// How many checks are made before the context is given up.
constexpr LONG kGoReconnectChecks = 4;

class CReconnectTransaction : public CGoContextTransaction {
public:
    explicit CReconnectTransaction(CGoXmlRpcClientContext* context)
        : CGoContextTransaction("CReconnectTransaction", context)
    {}

    int Execute() override;

private:
    LONG m_reconnectCount = 0;  // one run at a time
};
