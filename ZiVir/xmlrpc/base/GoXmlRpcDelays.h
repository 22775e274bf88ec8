// The transport's fixed waits, in one table: how long a broken context waits
// between its reconnect checks, an open between its attempts, a delayed
// release before it runs, a listener short of descriptors before it accepts
// again, and a server connection for its client's greeting. Each is read when
// the wait is posted, so tests can shorten them for what they post next.
#pragma once

enum GoXmlRpcDelay : int {
    kGoDelayReconnectCheck,  // 4000 ms
    kGoDelayOpenRetry,       // 1000 ms
    kGoDelayRelease,         // 1000 ms
    kGoDelayAcceptRetry,     // 200 ms
    kGoDelayServerGreeting,  // 12000 ms
    kGoXmlRpcDelayCount
};

// Milliseconds.
int GoGetXmlRpcDelay(GoXmlRpcDelay delay);
// Returns the value it replaces.
int GoSetXmlRpcDelay(GoXmlRpcDelay delay, int milliseconds);
