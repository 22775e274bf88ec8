#include "ZiVir/rtl/GoXmlStream.h"

#include "ZiVir/rtl/GoXmlLog.h"
#include "ZiVir/rtl/gocallback.h"

HRESULT CGoXmlStream::Flush(CGoCallBackBase* callback)
{
    const HRESULT hr = DoFlush();
    if (callback != nullptr) {
        GoXmlLogWarning("CGoXmlStream::Flush() : pCallBack != NULL");
        // The callback learns whether the flush really succeeded.
        callback->CallBack(hr, FALSE);
    }
    return hr;
}
