// "---Socket_Response": takes the work items in turns, every 10 ms, and
// hands each readable socket of an item to its read job
// (CResponseWorkItem::Process). With more items more passes may run at
// once: one per item plus one, at most 16.
#pragma once

#include "ZiVir/xmlrpc/blocking/WorkItemJob.h"

constexpr int kGoResponsePassDelayMs = 10;
constexpr LONG kGoResponsePostingLimit = 16;

class CResponseWorkItemJob : public CWorkItemJob {
public:
    CResponseWorkItemJob() : CWorkItemJob("---Socket_Response", kGoResponsePassDelayMs) {}

    // The ring now holds itemCount items (loadChange +1 after an item came,
    // -1 after one went): the postings follow the count while below the
    // limit, and the pool hears of the load.
    void SetItemCount(LONG itemCount, int loadChange);
    LONG GetMaximumPostings();

protected:
    int Pass(CResponseWorkItem* item) override;
};
