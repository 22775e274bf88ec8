#include "ZiVir/xmlrpc/blocking/TickTackWorkItemJob.h"

#include "ZiVir/xmlrpc/blocking/ResponseWorkItem.h"

int CTickTackWorkItemJob::Pass(CResponseWorkItem* item)
{
    bool again = false;
    item->CheckTimeouts(this, &again);
    // An item that stopped ticking gives its turn to the next one at once.
    return again ? kGoTickTackIntervalMs : 0;
}
