// A pipe instance's next wait for a client, started after a pause: an
// instance that could not take a client (no descriptor left, no buffer
// space) tries again on its own socket after kGoDelayAcceptRetry, so the
// listening socket and its file stay while the shortage lasts.
#pragma once

#include "ZiVir/rtl/GoRefPtr.h"
#include "ZiVir/rtl/GoTransaction.h"
#include "platform/WinTypes.h"

class CGoCallBackBase;
class CGoPipeStream;

class CPipeAcceptRetryTransaction : public CGoTransaction {
public:
    // Holds the stream with a reference; the callback is the wait's.
    CPipeAcceptRetryTransaction(CGoPipeStream* stream, CGoCallBackBase* callback);

    // Posts the retry after the pause; when the pool does not take it, the
    // callback is told E_FAIL at once. The post's result.
    static HRESULT Post(CGoPipeStream* stream, CGoCallBackBase* callback);

    // The wait, started again. 0.
    int Execute() override;
    // The pool stopped first: the callback is abandoned with the retry.
    void Abandon() override;

private:
    CGoRefPtr<CGoPipeStream> m_stream;
    CGoCallBackBase* m_callback;
};
