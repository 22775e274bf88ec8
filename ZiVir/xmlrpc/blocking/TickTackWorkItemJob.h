// "---Socket_TickTack": takes the work items in turns, sends each client
// context its keep-alive and closes idle server contexts
// (CResponseWorkItem::CheckTimeouts); an item's next turn is 30000 ms later,
// and an item that stopped ticking leaves the queue on its turn.
#pragma once

#include "ZiVir/xmlrpc/blocking/WorkItemJob.h"

constexpr int kGoTickTackIntervalMs = 30000;

class CTickTackWorkItemJob : public CWorkItemJob {
public:
    CTickTackWorkItemJob() : CWorkItemJob("---Socket_TickTack", 0) {}

protected:
    int Pass(CResponseWorkItem* item) override;
};
