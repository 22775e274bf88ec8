// The server greeting of one accepted stream: it holds the stream and the
// greeting document while the manager's SetupClientConnection runs, and is
// that set-up's callback, which logs a failed set-up. The listen callback
// starts the set-up directly; Execute would start it from a pool worker.
// With the greeting clock started, a client whose part of the greeting has
// not ended within the greeting time-out is closed; the set-up stops the
// clock before it answers, so the clock never closes a connection whose
// client was answered.
#pragma once

#include "ZiVir/rtl/object/GoRefPtr.h"
#include "ZiVir/rtl/thread/GoTransaction.h"
#include "ZiVir/rtl/thread/gocallback.h"
#include "ZiVir/rtl/xml/GoXmlDocument.h"
#include "ZiVir/xmlrpc/stream/StreamTimeoutTransaction.h"
#include "platform/WinTypes.h"

class CGoStream;

class CStreamSetupTransaction : public CGoTransaction, public CGoCallBackBase {
public:
    // Holds the stream with a reference; the document starts empty.
    explicit CStreamSetupTransaction(CGoStream* stream);
    ~CStreamSetupTransaction() override;

    // The set-up, through the stream's owner, with this as its callback. 0.
    int Execute() override;
    int GetPriority() override { return kGoTransactionPriorityHigh; }
    // Logs a failed set-up, stops the greeting clock, then the base CallBack
    // (which releases this).
    HRESULT CallBack(HRESULT hr, BOOL synchronous) override;
    // Starts the time the client has for its greeting.
    void StartGreetingClock();
    // The client's part of the greeting ended: stops the clock. False when
    // the clock ran out first (it closes the stream): the client must not be
    // answered then. True without a clock or once stopped.
    bool EndGreeting();

    CGoXmlDocument* GetDocument() { return &m_document; }
    CGoStream* GetStream() const { return m_stream.Get(); }

private:
    CGoRefPtr<CGoStream> m_stream;
    CGoXmlDocument m_document;
    CGoRefPtr<CStreamTimeoutTransaction> m_greetingClock;
};
