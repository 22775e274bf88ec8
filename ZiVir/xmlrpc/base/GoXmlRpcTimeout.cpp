/*
 * Maps a caller's time-out to the stamped one and then to a wait: -1 becomes the process default,
 * the Ex form turns -2 into -1, and any negative stamped value waits INFINITE.
 */
#include "ZiVir/xmlrpc/base/GoXmlRpcTimeout.h"

#include "ZiVir/rtl/settings/GoDefaultXmlRpcTimeout.h"

int GoStampedXmlRpcTimeout(int callerTimeout)
{
    if (callerTimeout == kGoXmlRpcDefaultTimeout) return GoGetDefaultXmlRpcTimeout();
    return callerTimeout;
}

int GoStampedXmlRpcTimeoutEx(int callerTimeout)
{
    if (callerTimeout == kGoXmlRpcNoTimeLimit) return -1;
    return GoStampedXmlRpcTimeout(callerTimeout);
}

DWORD GoXmlRpcWaitTime(int stampedTimeout)
{
    return stampedTimeout < 0 ? INFINITE : static_cast<DWORD>(stampedTimeout);
}
