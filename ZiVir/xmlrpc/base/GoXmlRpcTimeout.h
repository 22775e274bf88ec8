// The time-out a caller gives a request, turned into the one the request
// carries: -1 stands for the process-wide default (GoGetDefaultXmlRpcTimeout),
// -2 for no limit; every other value goes unchanged (0 marks a one-way
// request). The blocking generation sends -2 as it is; the stream generation
// sends no limit as -1.
#pragma once

#include "platform/WinTypes.h"

constexpr int kGoXmlRpcDefaultTimeout = -1;
constexpr int kGoXmlRpcNoTimeLimit = -2;

// The blocking generation's stamp.
int GoStampedXmlRpcTimeout(int callerTimeout);
// The stream generation's stamp: as above, but -2 becomes -1.
int GoStampedXmlRpcTimeoutEx(int callerTimeout);

// How long a sender waits for the answer to a request stamped with the
// time-out: INFINITE for a negative one.
DWORD GoXmlRpcWaitTime(int stampedTimeout);
