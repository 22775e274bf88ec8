// The process-wide default time-out of an XML-RPC request, in milliseconds.
// A request sent with the time-out -1 waits this long. The suite's settings
// profile sets it at start-up; the transport only reads it.
#pragma once

constexpr int kGoInitialXmlRpcTimeout = 10000;

// Stores the new default and returns the one it replaces.
int SetDefaultXmlRpcTimeout(int milliseconds);
int GoGetDefaultXmlRpcTimeout();
