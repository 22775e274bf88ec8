/*
 * Default stream behaviour: Flush runs DoFlush, logs a warning whenever a completion callback is
 * passed and forwards DoFlush's result, while PeekBuffered lends nothing and SkipBuffered ignores
 * its count.
 */
#include "ZiVir/rtl/xml/GoXmlStream.h"

#include "ZiVir/rtl/log/GoLogText.h"
#include "ZiVir/rtl/thread/gocallback.h"

HRESULT CGoXmlStream::Flush(CGoCallBackBase* callback)
{
    const HRESULT hr = DoFlush();
    if (callback != nullptr) {
        GoLogWarningText("CGoXmlStream::Flush() : pCallBack != NULL");
        // The callback learns whether the flush really succeeded.
        callback->CallBack(hr, FALSE);
    }
    return hr;
}

void CGoXmlStream::PeekBuffered(const char** data, int* length)
{
    *data = nullptr;
    *length = 0;
}

void CGoXmlStream::SkipBuffered(int /*count*/) {}
