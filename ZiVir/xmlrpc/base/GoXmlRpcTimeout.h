// The time-out a caller gives a request, turned into the one the request
// carries: -1 stands for the process-wide default (GoGetDefaultXmlRpcTimeout),
// -2 for no limit, which travels as -1; every other value goes unchanged (0
// marks a one-way request). Both generations of the context stamp requests
// with this value, so a peer never sees -2.
#pragma once

#include "platform/WinTypes.h"

constexpr int kGoXmlRpcDefaultTimeout = -1;
constexpr int kGoXmlRpcNoTimeLimit = -2;

int GoStampedXmlRpcTimeout(int callerTimeout);

// How long a sender waits for the answer to a request stamped with the
// time-out: INFINITE for a negative one.
DWORD GoXmlRpcWaitTime(int stampedTimeout);
