// What a response work item sees of the two jobs that take it in turns: a
// queue it goes back to after each pass, and, for the tick-tack job, a
// posting that lets an item leave the queue without waiting for the next
// pass. The jobs sit above the items and call into them.
#pragma once

class CResponseWorkItem;

class CWorkItemQueue {
public:
    virtual ~CWorkItemQueue() = default;

    // Appends the item, taking over the use the caller added for the queue.
    virtual void AddItem(CResponseWorkItem* item) = 0;
    // One more posting at once, counted like the others.
    virtual void PostNow() = 0;
};
