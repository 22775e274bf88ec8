#include "ZiVir/xmlrpc/base/GoXmlRpcTimeout.h"

#include "ZiVir/rtl/GoDefaultXmlRpcTimeout.h"

int GoStampedXmlRpcTimeout(int callerTimeout)
{
    if (callerTimeout == kGoXmlRpcDefaultTimeout) return GoGetDefaultXmlRpcTimeout();
    if (callerTimeout == kGoXmlRpcNoTimeLimit) return -1;
    return callerTimeout;
}

DWORD GoXmlRpcWaitTime(int stampedTimeout)
{
    return stampedTimeout < 0 ? INFINITE : static_cast<DWORD>(stampedTimeout);
}
