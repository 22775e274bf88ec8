// Issues a failed read or write of a stream once more, with the same event
// handler, for the bytes the failed tries did not move. The reactor posts it
// when it repeats an operation; it holds no reference of its own on the
// handler (the operation's reference carries over). When the stream broke
// meanwhile, the handler hears the error at once instead.
#pragma once

#include "ZiVir/rtl/thread/GoTransaction.h"
#include "platform/WinTypes.h"

class CGoEventHandler;

class CGoStreamRepeatOperationTransaction : public CGoTransaction {
public:
    CGoStreamRepeatOperationTransaction(CGoEventHandler* handler, DWORD error);

    // Issues the operation (or completes the handler with the error), then
    // deletes the transaction.
    int Execute() override;
    // Dropped by the pool at its stop: the operation ends without an
    // outcome (CGoEventHandler::Drop).
    void Abandon() override;

private:
    CGoEventHandler* const m_handler;
    const DWORD m_error;
};
